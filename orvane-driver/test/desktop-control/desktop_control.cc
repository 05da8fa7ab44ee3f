// Test helper addon for the plug-in's Node tests: sets up the stand-in
// platform's desktop and reads its event log. Loaded beside the plug-in, it
// shares the one desktop through the platform library.
#include <napi.h>

#include "standin/desktop.h"

namespace {

// Reads a process id from argument `index` and looks it up in the shared desktop. An unknown id
// adds a process without a bundle path, so a script need not call addApplication first, and even
// the reading helpers create the process they ask about.
standin::Process& ProcessArgument(const Napi::CallbackInfo& info, size_t index) {
  pid_t pid = info[index].As<Napi::Number>().Int32Value();
  standin::Process* process = standin::TheDesktop().FindProcess(pid);
  if (process == nullptr) return standin::TheDesktop().AddProcess(pid, std::nullopt);
  return *process;
}

// Needed between tests, because the desktop outlives a single script call and would otherwise keep
// earlier events and applications.
Napi::Value Reset(const Napi::CallbackInfo& info) {
  standin::ResetDesktop();
  return info.Env().Undefined();
}

// setTrusted(trusted)
Napi::Value SetTrusted(const Napi::CallbackInfo& info) {
  // As converts nothing, here or in the other helpers, so the script must pass arguments of the
  // expected JavaScript type.
  standin::TheDesktop().trusted = info[0].As<Napi::Boolean>().Value();
  return info.Env().Undefined();
}

// setPointer(x, y): y counted upwards from the bottom of the primary screen.
Napi::Value SetPointer(const Napi::CallbackInfo& info) {
  // Sets the position directly, without posting a mouse event.
  standin::TheDesktop().pointer_x = info[0].As<Napi::Number>().DoubleValue();
  standin::TheDesktop().pointer_y = info[1].As<Napi::Number>().DoubleValue();
  return info.Env().Undefined();
}

// addApplication(pid, bundlePath, active): a process with one on-screen window.
Napi::Value AddApplication(const Napi::CallbackInfo& info) {
  // Works for a known id as well: the bundle path and active flag are overwritten, while each call
  // adds one more window for that process.
  standin::Process& process = ProcessArgument(info, 0);
  process.bundle_path = info[1].As<Napi::String>().Utf8Value();
  process.active = info[2].As<Napi::Boolean>().Value();
  standin::TheDesktop().windows.push_back(standin::Window{process.pid});
  return info.Env().Undefined();
}

// addButton(pid, title): a button in the process's focused window.
Napi::Value AddButton(const Napi::CallbackInfo& info) {
  standin::Element& application = *ProcessArgument(info, 0).application;
  // Indexing inserts an empty attribute when there is none, so a missing window and one without an
  // element are handled alike: the first button creates the window and later ones join it.
  standin::Element::Value& window = application.attributes["AXFocusedWindow"];
  if (!window.element)
    application.SetElement("AXFocusedWindow", std::make_shared<standin::Element>());
  standin::ElementPtr button = application.attributes["AXFocusedWindow"].element->AddChild();
  button->SetString("AXRoleDescription", "button");
  button->SetString("AXTitle", info[1].As<Napi::String>().Utf8Value());
  button->actions = {"AXPress"};
  return info.Env().Undefined();
}

// performedActions(pid) -> for each element of the process's focused window,
// how many actions were performed on it
Napi::Value PerformedActions(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto& attributes = ProcessArgument(info, 0).application->attributes;
  auto window = attributes.find("AXFocusedWindow");
  Napi::Array counts = Napi::Array::New(env);
  // No window gives an empty array rather than an error. Using find leaves the attributes
  // untouched, where indexing would insert an entry.
  if (window == attributes.end() || !window->second.element) return counts;
  const auto& children = window->second.element->children;
  // Positions in the result match those among the window's children: with two children and one
  // action performed on the second, it is [0, 1].
  for (uint32_t i = 0; i < children.size(); ++i) {
    counts.Set(i, Napi::Number::New(env, static_cast<double>(children[i]->performed.size())));
  }
  return counts;
}

// focusTextField(pid, value, caret)
Napi::Value FocusTextField(const Napi::CallbackInfo& info) {
  auto field = std::make_shared<standin::Element>();
  field->SetString("AXRoleDescription", "text field");
  field->SetString("AXValue", info[1].As<Napi::String>().Utf8Value());
  long caret = info[2].As<Napi::Number>().Int32Value();
  // Equal anchor and focus make an empty selection, that is, a plain caret.
  field->selection = standin::Selection{caret, caret};
  ProcessArgument(info, 0).application->SetElement("AXFocusedUIElement", field);
  return info.Env().Undefined();
}

// focusedTextField(pid) -> {value, anchor, focus} or null
Napi::Value FocusedTextField(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto& attributes = ProcessArgument(info, 0).application->attributes;
  auto focused = attributes.find("AXFocusedUIElement");
  // Covers both a process without the focus attribute and an attribute that holds no element.
  if (focused == attributes.end() || !focused->second.element) return env.Null();
  const standin::Element& field = *focused->second.element;
  Napi::Object result = Napi::Object::New(env);
  // A field without a value reads as an empty string and one without a selection as 0 and 0, the
  // same as an empty text with its caret at the start.
  result.Set("value", Napi::String::New(env, field.GetString("AXValue").value_or("")));
  result.Set("anchor", Napi::Number::New(env, field.selection ? field.selection->anchor : 0));
  result.Set("focus", Napi::Number::New(env, field.selection ? field.selection->focus : 0));
  return result;
}

// events() -> the posted events, oldest first
Napi::Value Events(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto& events = standin::TheDesktop().events;
  Napi::Array list = Napi::Array::New(env, events.size());
  for (uint32_t i = 0; i < events.size(); ++i) {
    const standin::PostedEvent& event = events[i];
    Napi::Object entry = Napi::Object::New(env);
    entry.Set("type", Napi::Number::New(env, event.type));
    entry.Set("keycode", Napi::Number::New(env, event.keycode));
    // JavaScript numbers are doubles, exact for integers up to 2^53, and the modifier masks lie
    // far below that limit.
    entry.Set("flags", Napi::Number::New(env, static_cast<double>(event.flags)));
    entry.Set("text", Napi::String::New(env, event.text));
    entry.Set("x", Napi::Number::New(env, event.x));
    entry.Set("y", Napi::Number::New(env, event.y));
    entry.Set("button", Napi::Number::New(env, event.button));
    entry.Set("clickState", Napi::Number::New(env, static_cast<double>(event.click_state)));
    list.Set(i, entry);
  }
  return list;
}

// pasteboard() -> the items' strings (null for an item without one)
Napi::Value Pasteboard(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const auto& items = standin::TheDesktop().pasteboard;
  Napi::Array list = Napi::Array::New(env, items.size());
  for (uint32_t i = 0; i < items.size(); ++i) {
    // Both branches need one type, so the string is widened to Napi::Value to match env.Null().
    list.Set(i, items[i] ? Napi::Value(Napi::String::New(env, *items[i])) : env.Null());
  }
  return list;
}

// setPasteboard(string)
Napi::Value SetPasteboard(const Napi::CallbackInfo& info) {
  // Replaces the whole list, so the pasteboard holds exactly one item afterwards.
  standin::TheDesktop().pasteboard = {info[0].As<Napi::String>().Utf8Value()};
  return info.Env().Undefined();
}

// The count is useful as a difference: read it before and after a plug-in call, and a higher
// second value shows objects still held.
Napi::Value LiveObjects(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), static_cast<double>(standin::LiveObjectCount()));
}

// Equal values before and after a call show that the pools it opened were closed again.
Napi::Value OpenPools(const Napi::CallbackInfo& info) {
  return Napi::Number::New(info.Env(), standin::OpenAutoreleasePools());
}

// Binds each helper to its script name. The callbacks are template arguments fixed at compile
// time, so a new helper needs its own line here before scripts can call it.
Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set("reset", Napi::Function::New<Reset>(env));
  exports.Set("setTrusted", Napi::Function::New<SetTrusted>(env));
  exports.Set("setPointer", Napi::Function::New<SetPointer>(env));
  exports.Set("addApplication", Napi::Function::New<AddApplication>(env));
  exports.Set("addButton", Napi::Function::New<AddButton>(env));
  exports.Set("performedActions", Napi::Function::New<PerformedActions>(env));
  exports.Set("focusTextField", Napi::Function::New<FocusTextField>(env));
  exports.Set("focusedTextField", Napi::Function::New<FocusedTextField>(env));
  exports.Set("events", Napi::Function::New<Events>(env));
  exports.Set("pasteboard", Napi::Function::New<Pasteboard>(env));
  exports.Set("setPasteboard", Napi::Function::New<SetPasteboard>(env));
  exports.Set("liveObjects", Napi::Function::New<LiveObjects>(env));
  exports.Set("openPools", Napi::Function::New<OpenPools>(env));
  return exports;
}

}  // namespace

// Makes Init the function Node runs when it loads the addon; what Init returns becomes the
// module's exports.
NODE_API_MODULE(desktop_control, Init)
