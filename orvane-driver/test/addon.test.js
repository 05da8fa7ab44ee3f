'use strict';
// The plug-in as JavaScript sees it: its fifteen functions, their promises and
// results, the guards and bounds on counts and lengths, and failed argument
// conversions. The desktop behind the stand-in platform is set up through the
// test helper addon.
const { test, beforeEach, afterEach } = require('node:test');
const assert = require('node:assert/strict');
const path = require('node:path');

const addon = require('..');
const desktop = require(process.env.ORVANE_DESKTOP_CONTROL ||
  path.join(__dirname, '..', '..', 'build', 'orvane-driver', 'desktop_control.node'));

const KEY_DOWN = 10, KEY_UP = 11, RIGHT_DOWN = 3, RIGHT_UP = 4;
const SHIFT = 0x20000;

// The value of a promise that is already settled, or 'pending'.
async function settledValue(promise) {
  return Promise.race([promise, Promise.resolve('pending')]);
}

let liveBefore;
beforeEach(() => {
  desktop.reset();
  liveBefore = desktop.liveObjects();
});
afterEach(() => {
  assert.equal(desktop.openPools(), 0, 'every autorelease pool was popped');
  assert.equal(desktop.liveObjects(), liveBefore, 'every platform object was released');
});

test('exports the fifteen functions in order, without names', () => {
  assert.deepEqual(Object.keys(addon), [
    'click', 'clickButton', 'focusApplication', 'getActiveApplication', 'getClickableButtons',
    'getEditorState', 'getEditorStateFallback', 'getMouseLocation', 'getRunningApplications',
    'pressKey', 'mouseDown', 'mouseUp', 'setEditorState', 'setMouseLocation', 'typeText',
  ]);
  for (const fn of Object.values(addon)) {
    assert.equal(typeof fn, 'function');
    assert.equal(fn.name, '');
  }
});

test('results arrive in promises that are already fulfilled', async () => {
  desktop.setTrusted(true);
  desktop.addApplication(5, '/Applications/My Editor.app', true);
  desktop.addButton(5, 'Save');
  desktop.focusTextField(5, 'h\u00e9llo', 2);
  desktop.setPointer(30, 800);

  const location = await settledValue(addon.getMouseLocation());
  assert.deepEqual(Object.keys(location), ['x', 'y']);
  assert.deepEqual(location, { x: 30, y: 100 });

  const state = await settledValue(addon.getEditorState());
  assert.deepEqual(Object.keys(state), ['text', 'cursor', 'error']);
  assert.deepEqual(state, { text: 'h\u00e9llo', cursor: 2, error: false });

  assert.equal(await settledValue(addon.getActiveApplication()), '/applications/myeditor.app');
  assert.deepEqual(await settledValue(addon.getRunningApplications()), ['/applications/myeditor.app']);
  assert.deepEqual(await settledValue(addon.getClickableButtons()), ['save']);

  for (const call of [
    () => addon.click('left', 1), () => addon.clickButton('save', 1),
    () => addon.focusApplication('editor'), () => addon.pressKey('a', [], 1),
    () => addon.mouseDown('left'), () => addon.mouseUp('left'),
    () => addon.setEditorState('abc', 1, 0), () => addon.setMouseLocation(1, 2),
    () => addon.typeText('a'),
  ]) {
    assert.equal(await settledValue(call()), undefined);
  }
  assert.deepEqual(desktop.focusedTextField(5), { value: 'abc', anchor: 1, focus: 1 });
});

test('empty results when nothing can be read', async () => {
  assert.equal(await addon.getActiveApplication(), '');
  assert.deepEqual(await addon.getClickableButtons(), []);
  assert.deepEqual(await addon.getRunningApplications(), []);
  assert.deepEqual(await addon.getEditorState(), { text: '', cursor: 0, error: true });
  desktop.setTrusted(true);
  desktop.addApplication(5, '/Applications/Editor.app', true);
  assert.deepEqual(await addon.getClickableButtons(), [], 'no focused window');
});

test('the clipboard reader reads around the cursor', async () => {
  desktop.addApplication(5, '/Applications/Editor.app', true);
  desktop.focusTextField(5, 'ab\ncd', 4);
  desktop.setPasteboard('kept');
  assert.deepEqual(await addon.getEditorStateFallback(true), { text: 'cd', cursor: 1, error: false });
  assert.deepEqual(desktop.pasteboard(), ['kept']);
});

test('a count of 0 or less does nothing and reads no other argument', async () => {
  for (const count of [0, -1]) {
    assert.equal(await addon.pressKey(42, 'not a list', count), undefined);
    assert.equal(await addon.click('left', count), undefined);
    assert.equal(await addon.clickButton({}, count), undefined);
  }
  assert.deepEqual(desktop.events(), []);
});

// Each bound on a count or length: one over it throws a RangeError before
// anything is done, and `within` still runs. Every key press pauses 16 ms, so
// `within` of the key press count and of the text stays far below the bound.
const eventCount = () => desktop.events().length;
const savePresses = () => desktop.performedActions(5)[0];
const BOUNDS = [
  { what: 'click count', bound: 10, within: 10, call: (n) => addon.click('left', n),
    done: eventCount, expected: (n) => 2 * n },
  { what: 'button press count', bound: 100, within: 100, call: (n) => addon.clickButton('save', n),
    done: savePresses, expected: (n) => n },
  { what: 'key press count', bound: 1000, within: 3, call: (n) => addon.pressKey('a', [], n),
    done: eventCount, expected: (n) => 2 * n },
  { what: 'modifier count', bound: 16, within: 16,
    call: (n) => addon.pressKey('a', Array(n).fill('shift'), 1), done: eventCount, expected: () => 2 },
  { what: 'text length in bytes', bound: 4000, within: 3, call: (n) => addon.typeText('a'.repeat(n)),
    done: eventCount, expected: (n) => 2 * n },
];
for (const { what, bound, within, call, done, expected } of BOUNDS) {
  test(`a ${what} of ${bound + 1} throws a RangeError and does nothing, ${within} runs`, async () => {
    desktop.setTrusted(true);
    desktop.addApplication(5, '/Applications/Editor.app', true);
    desktop.addButton(5, 'Save');
    assert.throws(() => call(bound + 1),
      { name: 'RangeError', message: `${what} must be at most ${bound}, got ${bound + 1}` });
    assert.equal(done(), 0);
    assert.equal(await call(within), undefined);
    assert.equal(done(), expected(within));
  });
}

test('a failed conversion before a count over its bound is what throws', () => {
  assert.throws(() => addon.click(42, 11), TypeError);
  assert.deepEqual(desktop.events(), []);
});

test('pressKey presses count times', async () => {
  await addon.pressKey('b', ['shift', 'cmd'], 2);
  const events = desktop.events();
  assert.deepEqual(events.map((e) => e.type), [KEY_DOWN, KEY_UP, KEY_DOWN, KEY_UP]);
  assert.deepEqual(events.map((e) => e.flags), [SHIFT | 0x100000, 0, SHIFT | 0x100000, 0]);
});

test('typeText presses one key per UTF-8 byte', async () => {
  await addon.typeText('');
  assert.deepEqual(desktop.events(), []);
  await addon.typeText('a\n\u00e9');
  const downs = desktop.events().filter((e) => e.type === KEY_DOWN);
  assert.deepEqual(downs.map((e) => e.keycode), [0, 36, 65535, 65535]);
  assert.deepEqual(downs.map((e) => e.text), ['', '', '\u00c3', '\u00a9']);
});

test('a failed conversion throws after the call ran with the empty value', () => {
  assert.throws(() => addon.click(42, 1), TypeError);
  assert.deepEqual(desktop.events().map((e) => e.type), [RIGHT_DOWN, RIGHT_UP],
    'a button that is not a string clicks the right button');

  assert.throws(() => addon.pressKey('a', 'not a list', 1), Error);
  assert.deepEqual(desktop.events().slice(2).map((e) => e.flags), [0, 0],
    'the key was pressed without modifiers');

  assert.throws(() => addon.pressKey('a', []), TypeError);
  assert.equal(desktop.events().length, 4, 'no count: nothing pressed');

  assert.throws(() => addon.pressKey('a', ['shift', 7, 'cmd'], 1), TypeError);
  assert.deepEqual(desktop.events().slice(4).map((e) => e.flags), [SHIFT, 0],
    'modifiers after the failed element are not read');

  const before = desktop.events().length;
  assert.throws(() => addon.getEditorStateFallback(), TypeError);
  assert.equal(desktop.events().length - before, 8,
    'line mode: four presses until the empty first copy ends the reading');

  assert.throws(() => addon.setMouseLocation('far', 5), TypeError);
  assert.equal(desktop.events().at(-1).type, 5);
  assert.equal(desktop.events().at(-1).x, 0);
  assert.equal(desktop.events().at(-1).y, 5);
});
