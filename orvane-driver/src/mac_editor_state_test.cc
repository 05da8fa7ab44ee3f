#include "mac_editor_state.h"

#include <gmock/gmock.h>

#include "mac_multi_line_text.h"
#include "mac_test_fixture.h"

namespace driver {
namespace {

using ::testing::ElementsAre;

class EditorStateTest : public DesktopTest {
 protected:
  // Grants trust as a side effect, so a test of missing trust has to clear it after this call.
  standin::Process& Editor(const std::string& bundle = "/Applications/Editor.app") {
    desktop().trusted = true;
    return AddApplication(4, bundle, true);
  }

  // A chat message box whose lines are the given leaf groups.
  standin::ElementPtr FocusMessageBox(standin::Process& chat,
                                      const std::vector<std::vector<std::string>>& lines,
                                      long location) {
    standin::ElementPtr box = NewElement("text entry area");
    for (const auto& leaves : lines) {
      // Each inner list becomes one child of the box and its strings the leaves of that child, so
      // {{"a", "b"}, {"cd"}} reads as "ab\ncd".
      standin::ElementPtr line = box->AddChild();
      for (const std::string& leaf : leaves) line->AddChild()->SetString("AXValue", leaf);
    }
    // Equal ends make a caret. The location counts no line breaks, so the cursor a test expects
    // can be larger than this number.
    box->selection = standin::Selection{location, location};
    chat.application->SetElement("AXFocusedUIElement", box);
    return box;
  }
};

// Uses EXPECT for all three fields, so one mismatch does not hide the others.
void ExpectState(const EditorStateResult& state, const std::string& text, int32_t cursor,
                 bool error) {
  EXPECT_EQ(state.text, text);
  EXPECT_EQ(state.cursor, cursor);
  EXPECT_EQ(state.error, error);
}

TEST_F(EditorStateTest, PlainFieldGivesUtf8TextAndUtf16Cursor) {
  standin::Process& editor = Editor();
  standin::ElementPtr field = FocusTextField(editor, "h\u00e9\U0001F600llo", 4);
  ExpectState(GetEditorState(), "h\u00e9\U0001F600llo", 4, false);

  // A field without a selection is still a successful reading, with the cursor at 0.
  field->selection.reset();
  ExpectState(GetEditorState(), "h\u00e9\U0001F600llo", 0, false);

  // Outside the chat application a "text entry area" is read as a plain field. Empty text is a
  // success, and only the error flag tells it from a failed reading.
  FocusTextField(editor, "", 0, "text entry area");
  ExpectState(GetEditorState(), "", 0, false);
}

TEST_F(EditorStateTest, NoReadingWithoutTrustOrATextField) {
  standin::Process& editor = Editor();
  FocusTextField(editor, "text", 2);
  // The field stays focused, so the lack of trust alone causes the error.
  desktop().trusted = false;
  ExpectState(GetEditorState(), "", 0, true);

  // Trust has to return first, or the next two checks would pass for the wrong reason.
  desktop().trusted = true;
  FocusTextField(editor, "text", 2, "button");
  ExpectState(GetEditorState(), "", 0, true);
  editor.application->attributes.erase("AXFocusedUIElement");
  ExpectState(GetEditorState(), "", 0, true);
}

TEST_F(EditorStateTest, ReadingAskedTheApplicationForManualAccessibility) {
  standin::Process& editor = Editor();
  FocusTextField(editor, "x", 0);
  GetEditorState();
  // ASSERT stops the test here, because operator[] on the next line would create a missing entry.
  ASSERT_TRUE(editor.application->attributes.count("AXManualAccessibility"));
  EXPECT_TRUE(editor.application->attributes["AXManualAccessibility"].boolean);
}

TEST_F(EditorStateTest, ChatMessageBoxIsReadLineByLine) {
  // The upper-case bundle name shows that the application is recognised in any case.
  standin::Process& chat = Editor("/Applications/SLACK.app");
  // Location 4 is the end of "abcd" counted without the break; the one break passed makes the
  // cursor 5.
  standin::ElementPtr box = FocusMessageBox(chat, {{"a", "b"}, {"cd"}}, 4);
  ExpectState(GetEditorState(), "ab\ncd", 5, false);

  // A nested list contributes its own lines; a leaf without a string adds nothing.
  standin::ElementPtr list = NewElement("list");
  list->AddChild()->SetString("AXValue", "x");
  list->AddChild()->SetString("AXValue", "y");
  box->children.push_back(list);
  box->children.push_back(NewElement("group"));
  // The number adds no text but its group is still a line, which gives the line feed at the end of
  // the expected text.
  box->children.back()->AddChild()->attributes["AXValue"].kind =
      standin::Element::Value::Kind::kNumber;
  box->selection = standin::Selection{0, 0};
  ExpectState(GetEditorState(), "ab\ncd\nx\ny\n", 0, false);

  // A box without children is its own single line.
  box->children.clear();
  box->SetString("AXValue", "solo");
  ExpectState(GetEditorState(), "solo", 0, false);
}

TEST_F(EditorStateTest, ChatTextFieldIsReadAsAPlainField) {
  standin::Process& chat = Editor("/Applications/Slack.app");
  // The role decides here: a "text field" of the chat application is not read by lines, and
  // location 3 comes back unchanged.
  FocusTextField(chat, "search", 3);
  ExpectState(GetEditorState(), "search", 3, false);
}

TEST_F(EditorStateTest, SandboxedChatApplicationIsNotRead) {
  standin::Process& chat = Editor("/Applications/Slack.app");
  // Trust and focus are in place, so the entitlement alone accounts for the error.
  chat.entitlements = {"com.apple.security.app-sandbox"};
  FocusMessageBox(chat, {{"hello"}}, 2);
  ExpectState(GetEditorState(), "", 0, true);
}

TEST_F(EditorStateTest, ChatTextKeepsEveryCharacter) {
  standin::Process& chat = Editor("/Applications/Slack.app");
  // En dash, no-break space, figure space, a character outside the basic plane.
  FocusMessageBox(chat, {{"a\u2013b\u00a0c\u2007d"}, {"\U0001F600e"}}, 9);
  ExpectState(GetEditorState(), "a\u2013b\u00a0c d\n\U0001F600e", 10, false);
}

TEST_F(EditorStateTest, MultiLineCursorSkipsPastLineBreaks) {
  struct CursorCase {
    std::u16string text;
    long location;
    int32_t cursor;
  };
  const CursorCase cases[] = {
      {u"ab\ncd", 4, 5},  {u"ab\ncd", 2, 2},   {u"ab\ncd", 3, 4}, {u"ab\ncd", 0, 0},
      {u"ab\ncd", 99, 5}, {u"ab\ncd", -3, -3}, {u"", 4, 0},       {u"a\n\nb", 2, 3},
      {u"\nab", 2, 2},    {u"a\nb\nc", 3, 5},
  };
  for (const CursorCase& c : cases) {
    EXPECT_EQ(MultiLineCursor(c.text, c.location), c.cursor)
        << ::testing::PrintToString(standin::ToUtf8(c.text)) << " at " << c.location;
  }
}

class FallbackTest : public EditorStateTest {
 protected:
  // Calls Editor itself, so a test needs no other set-up. The caret is in UTF-16 units.
  standin::ElementPtr Field(const std::string& text, long caret) {
    desktop().pasteboard = {std::string("saved")};
    return FocusTextField(Editor(), text, caret);
  }
};

TEST_F(FallbackTest, LineModeReadsTheWholeText) {
  standin::ElementPtr field = Field("one\ntw\u00f6 three\nfour", 8);
  ExpectState(GetEditorStateFallback(false), "one\ntw\u00f6 three\nfour", 8, false);
  EXPECT_THAT(desktop().pasteboard, ElementsAre("saved"));
  // Both ends are checked because the keys select text on the way; the field must end with a bare
  // caret where it began.
  EXPECT_EQ(field->selection->anchor, 8);
  EXPECT_EQ(field->selection->focus, 8);
  // The exact count pins the key sequence, so one key event more or less fails here.
  EXPECT_EQ(desktop().events.size(), 16u);
}

TEST_F(FallbackTest, ParagraphModeReadsTheCurrentParagraph) {
  standin::ElementPtr field = Field("one\ntwo three\nfour", 8);
  // The cursor counts from the start of the paragraph: the caret at 8 less the paragraph's start
  // at 4 gives 4.
  ExpectState(GetEditorStateFallback(true), "two three", 4, false);
  EXPECT_THAT(desktop().pasteboard, ElementsAre("saved"));
  EXPECT_EQ(field->selection->focus, 8);
  EXPECT_EQ(desktop().events.size(), 12u);
}

TEST_F(FallbackTest, NothingBeforeTheCursorIsAnErrorAndKeepsThePasteboard) {
  Field("text after", 0);
  // With the caret at 0 the first copy has nothing to take, so the reading fails although text
  // follows. The pasteboard has to be restored on this path too.
  ExpectState(GetEditorStateFallback(false), "", 0, true);
  EXPECT_THAT(desktop().pasteboard, ElementsAre("saved"));
}

TEST_F(FallbackTest, NothingAfterTheCursorRepeatsTheTextBefore) {
  Field("abc", 3);
  ExpectState(GetEditorStateFallback(true), "abcabc", 3, false);
  EXPECT_THAT(desktop().pasteboard, ElementsAre("saved"));
}

TEST_F(FallbackTest, EmptyPasteboardIsRestoredAsAnEmptyString) {
  Field("ab", 1);
  // Has to follow Field, which puts "saved" on the pasteboard.
  desktop().pasteboard.clear();
  ExpectState(GetEditorStateFallback(true), "ab", 1, false);
  EXPECT_THAT(desktop().pasteboard, ElementsAre(""));
}

TEST_F(EditorStateTest, SetEditorStateWritesTextAndSelection) {
  struct RangeCase {
    int32_t cursor;
    int32_t cursor_end;
    long anchor;
    long focus;
  };
  // A cursor end below the cursor gives a negative length, which the field refuses.
  const RangeCase cases[] = {{2, 0, 2, 2}, {1, 4, 1, 4}, {3, -1, 3, 3}, {3, 1, 0, 0}};
  standin::Process& editor = Editor();
  for (const RangeCase& c : cases) {
    // A new field with its caret at 0 for each row keeps rows apart; the refused range of {3, 1},
    // length -2, is then seen as a selection still at 0.
    standin::ElementPtr field = FocusTextField(editor, "old", 0);
    SetEditorState("hello", c.cursor, c.cursor_end);
    EXPECT_EQ(field->GetString("AXValue"), "hello");
    EXPECT_EQ(field->selection->anchor, c.anchor) << c.cursor << ".." << c.cursor_end;
    EXPECT_EQ(field->selection->focus, c.focus) << c.cursor << ".." << c.cursor_end;
  }
}

TEST_F(EditorStateTest, SetEditorStateWritesTheTitleOfAFieldWithoutValue) {
  standin::Process& editor = Editor();
  standin::ElementPtr field = FocusTextField(editor, "", 0);
  // The attribute is removed rather than emptied, because an empty string would still count as a
  // value.
  field->attributes.erase("AXValue");
  SetEditorState("caption", 0, 0);
  EXPECT_EQ(field->GetString("AXTitle"), "caption");
  // The write must not create the missing value next to the title.
  EXPECT_FALSE(field->GetString("AXValue"));

  desktop().trusted = false;
  SetEditorState("ignored", 0, 0);
  EXPECT_EQ(field->GetString("AXTitle"), "caption");
}

}  // namespace
}  // namespace driver
