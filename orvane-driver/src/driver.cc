// The plug-in's JavaScript face: registers the module "addon", exports fifteen
// functions, and runs each call of the automation functions inside an
// autorelease pool, returning a promise that is already resolved. A failed
// argument conversion leaves a JavaScript exception pending and yields an
// empty string, 0 or false, with which the call still runs. A count or length
// above its bound leaves a RangeError pending the same way, and the call does
// not run.
#include <napi.h>

#include <optional>
#include <string>
#include <vector>

#include "mac.h"
#include "standin/objc_runtime.h"

namespace {

// Bounds on the counts and lengths a caller passes: real use with a wide
// margin. Each key event pauses 8 ms, so the key bounds also bound how long one
// call blocks the JavaScript thread: 16 s of presses, 64 s of typing.
constexpr int32_t kMaxClickCount = 10;         // double and triple clicks
constexpr int32_t kMaxButtonPressCount = 100;  // "click next twenty times"
constexpr int32_t kMaxKeyPressCount = 1000;    // "press down twenty times"
constexpr uint32_t kMaxModifierCount = 16;     // five modifier flags, ten names
constexpr size_t kMaxTypedTextBytes = 4000;    // dictated text of a few sentences

// Holds an autorelease pool open for its lifetime.
class AutoreleasePool {
 public:
  // The token marks this pool on the thread's pool stack; objects autoreleased from now on belong
  // to it until the destructor runs.
  AutoreleasePool() : token_(objc_autoreleasePoolPush()) {}
  // Popping releases those objects, so a result has to be copied into a C++ value before the scope
  // ends.
  ~AutoreleasePool() { objc_autoreleasePoolPop(token_); }
  // A copy would pop the same token a second time.
  AutoreleasePool(const AutoreleasePool&) = delete;
  AutoreleasePool& operator=(const AutoreleasePool&) = delete;

 private:
  void* token_;
};

// An index past the passed arguments reads as undefined, so a missing argument takes the same path
// as one of the wrong type.
std::string StringArgument(const Napi::CallbackInfo& info, size_t index) {
  return info[index].As<Napi::String>().Utf8Value();
}

// Fractions are cut off and large values keep their low 32 bits: 2.9 gives 2, and 4294967297 gives
// 1. NaN and the infinities give 0.
int32_t NumberArgument(const Napi::CallbackInfo& info, size_t index) {
  return info[index].As<Napi::Number>().Int32Value();
}

// Whether `value` is at most `bound`. When it is not, leaves a RangeError
// pending, unless an earlier argument's error is pending already: Node-API
// cannot throw over it.
bool WithinBound(Napi::Env env, const char* what, size_t value, size_t bound) {
  if (value <= bound) return true;
  if (!env.IsExceptionPending()) {
    Napi::RangeError::New(env, std::string(what) + " must be at most " + std::to_string(bound) +
                                   ", got " + std::to_string(value))
        .ThrowAsJavaScriptException();
  }
  return false;
}

// How many times to run: the number argument when it is 1 to `bound`, else 0
// (above `bound` with a RangeError pending).
int32_t CountArgument(const Napi::CallbackInfo& info, size_t index, const char* what,
                      int32_t bound) {
  int32_t count = NumberArgument(info, index);
  if (count <= 0 || !WithinBound(info.Env(), what, count, bound)) return 0;
  return count;
}

// There is no truthiness here: 1 or "true" counts as a failed conversion and gives false.
bool BooleanArgument(const Napi::CallbackInfo& info, size_t index) {
  return info[index].As<Napi::Boolean>().Value();
}

// Elements that are not strings become empty; the length is read again
// before every element. None, with a RangeError pending, when the length is
// above `max_length`.
std::optional<std::vector<std::string>> StringListArgument(const Napi::CallbackInfo& info,
                                                           size_t index, const char* what,
                                                           uint32_t max_length) {
  Napi::Array array = info[index].As<Napi::Array>();
  std::vector<std::string> strings;
  for (uint32_t i = 0;; ++i) {
    uint32_t length = array.Length();
    if (!WithinBound(info.Env(), what, length, max_length)) return std::nullopt;
    if (i >= length) return strings;
    strings.push_back(array.Get(i).As<Napi::String>().Utf8Value());
  }
}

// Element i of the vector lands at index i, so JavaScript sees the order in which the driver
// listed the strings.
Napi::Value ToJavaScript(Napi::Env env, const std::vector<std::string>& strings) {
  Napi::Array array = Napi::Array::New(env, strings.size());
  for (uint32_t i = 0; i < strings.size(); ++i) array.Set(i, Napi::String::New(env, strings[i]));
  return array;
}

// A failed reading is reported through the `error` property and not by rejecting the promise, so
// JavaScript has to look at it before using `text` and `cursor`.
Napi::Value ToJavaScript(Napi::Env env, const driver::EditorStateResult& state) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("text", Napi::String::New(env, state.text));
  object.Set("cursor", Napi::Number::New(env, state.cursor));
  object.Set("error", Napi::Boolean::New(env, state.error));
  return object;
}

Napi::Value ToJavaScript(Napi::Env env, const driver::MouseLocation& location) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("x", Napi::Number::New(env, location.x));
  object.Set("y", Napi::Number::New(env, location.y));
  return object;
}

// A deferred can be settled only once, so each binding calls this as its last step. Handlers
// attached to the returned promise afterwards still run.
Napi::Value Resolve(Napi::Promise::Deferred& deferred, Napi::Value value) {
  deferred.Resolve(value);
  return deferred.Promise();
}

}  // namespace

static Napi::Value Click(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  std::string button = StringArgument(info, 0);
  int32_t count = CountArgument(info, 1, "click count", kMaxClickCount);
  if (count > 0) {
    AutoreleasePool pool;
    driver::Click(button, count);
  }
  return Resolve(deferred, env.Undefined());
}

static Napi::Value ClickButton(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  int32_t count = CountArgument(info, 1, "button press count", kMaxButtonPressCount);
  if (count > 0) {
    AutoreleasePool pool;
    driver::ClickButton(StringArgument(info, 0), count);
  }
  return Resolve(deferred, env.Undefined());
}

static Napi::Value FocusApplication(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  {
    // The inner block closes the pool before the promise is resolved; the temporary argument
    // string lives only for the call.
    AutoreleasePool pool;
    driver::FocusApplication(StringArgument(info, 0));
  }
  return Resolve(deferred, env.Undefined());
}

static Napi::Value GetActiveApplication(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  // Declared outside the block because it must outlive the pool; the driver's result is a C++
  // string and does not depend on pooled objects.
  std::string name;
  {
    AutoreleasePool pool;
    name = driver::GetActiveApplication();
  }
  return Resolve(deferred, Napi::String::New(env, name));
}

static Napi::Value GetClickableButtons(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  std::vector<std::string> buttons;
  {
    AutoreleasePool pool;
    buttons = driver::GetClickableButtons();
  }
  return Resolve(deferred, ToJavaScript(env, buttons));
}

static Napi::Value GetEditorState(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  driver::EditorStateResult state;
  {
    AutoreleasePool pool;
    state = driver::GetEditorState();
  }
  return Resolve(deferred, ToJavaScript(env, state));
}

static Napi::Value GetEditorStateFallback(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  // Without an argument this is false, which selects the whole-document variant of the fallback,
  // with the exception still pending.
  bool paragraph = BooleanArgument(info, 0);
  driver::EditorStateResult state;
  {
    AutoreleasePool pool;
    state = driver::GetEditorStateFallback(paragraph);
  }
  return Resolve(deferred, ToJavaScript(env, state));
}

static Napi::Value GetMouseLocation(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  driver::MouseLocation location;
  {
    AutoreleasePool pool;
    location = driver::GetMouseLocation();
  }
  return Resolve(deferred, ToJavaScript(env, location));
}

static Napi::Value GetRunningApplications(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  std::vector<std::string> names;
  {
    AutoreleasePool pool;
    names = driver::GetRunningApplications();
  }
  return Resolve(deferred, ToJavaScript(env, names));
}

static Napi::Value PressKey(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  int32_t count = CountArgument(info, 2, "key press count", kMaxKeyPressCount);
  if (count > 0) {
    if (std::optional<std::vector<std::string>> modifiers =
            StringListArgument(info, 1, "modifier count", kMaxModifierCount)) {
      for (int32_t press = 0; press < count; ++press) {
        AutoreleasePool pool;
        driver::PressKey(StringArgument(info, 0), *modifiers);
      }
    }
  }
  return Resolve(deferred, env.Undefined());
}

static Napi::Value MouseDown(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  {
    AutoreleasePool pool;
    driver::MouseDown(StringArgument(info, 0));
  }
  return Resolve(deferred, env.Undefined());
}

static Napi::Value MouseUp(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  {
    AutoreleasePool pool;
    driver::MouseUp(StringArgument(info, 0));
  }
  return Resolve(deferred, env.Undefined());
}

static Napi::Value SetEditorState(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  {
    AutoreleasePool pool;
    std::string text = StringArgument(info, 0);
    int32_t cursor = NumberArgument(info, 1);
    // The driver takes an end of 0 or less as "no selection", so a missing third argument only
    // places the cursor.
    int32_t cursor_end = NumberArgument(info, 2);
    driver::SetEditorState(text, cursor, cursor_end);
  }
  return Resolve(deferred, env.Undefined());
}

static Napi::Value SetMouseLocation(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  {
    AutoreleasePool pool;
    // Coordinates are cut to whole numbers: 10.7 becomes 10.
    int32_t x = NumberArgument(info, 0);
    int32_t y = NumberArgument(info, 1);
    driver::SetMouseLocation(x, y);
  }
  return Resolve(deferred, env.Undefined());
}

// One key press per byte of the UTF-8 text, without modifiers.
static Napi::Value TypeText(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  Napi::Promise::Deferred deferred = Napi::Promise::Deferred::New(env);
  std::string text = StringArgument(info, 0);
  if (WithinBound(env, "text length in bytes", text.size(), kMaxTypedTextBytes)) {
    for (char byte : text) {
      AutoreleasePool pool;
      driver::PressKey(std::string(1, byte), {});
    }
  }
  return Resolve(deferred, env.Undefined());
}

// Sets the fifteen functions on `exports`, in this order, unnamed and without data.
static Napi::Object Init(Napi::Env env, Napi::Object exports) {
  exports.Set(Napi::String::New(env, "click"), Napi::Function::New<Click>(env));
  exports.Set(Napi::String::New(env, "clickButton"), Napi::Function::New<ClickButton>(env));
  exports.Set(Napi::String::New(env, "focusApplication"),
              Napi::Function::New<FocusApplication>(env));
  exports.Set(Napi::String::New(env, "getActiveApplication"),
              Napi::Function::New<GetActiveApplication>(env));
  exports.Set(Napi::String::New(env, "getClickableButtons"),
              Napi::Function::New<GetClickableButtons>(env));
  exports.Set(Napi::String::New(env, "getEditorState"), Napi::Function::New<GetEditorState>(env));
  exports.Set(Napi::String::New(env, "getEditorStateFallback"),
              Napi::Function::New<GetEditorStateFallback>(env));
  exports.Set(Napi::String::New(env, "getMouseLocation"),
              Napi::Function::New<GetMouseLocation>(env));
  exports.Set(Napi::String::New(env, "getRunningApplications"),
              Napi::Function::New<GetRunningApplications>(env));
  exports.Set(Napi::String::New(env, "pressKey"), Napi::Function::New<PressKey>(env));
  exports.Set(Napi::String::New(env, "mouseDown"), Napi::Function::New<MouseDown>(env));
  exports.Set(Napi::String::New(env, "mouseUp"), Napi::Function::New<MouseUp>(env));
  exports.Set(Napi::String::New(env, "setEditorState"), Napi::Function::New<SetEditorState>(env));
  exports.Set(Napi::String::New(env, "setMouseLocation"),
              Napi::Function::New<SetMouseLocation>(env));
  exports.Set(Napi::String::New(env, "typeText"), Napi::Function::New<TypeText>(env));
  return exports;
}

// NOLINTNEXTLINE(bugprone-reserved-identifier): the conventional name of a module's init.
static napi_value __napi_Init(napi_env env, napi_value exports) {
  return Napi::RegisterModule(env, exports, Init);
}

static napi_module addon_module = {
    1,                // version
    0,                // flags
    "../src/driver",  // file name
    __napi_Init,      // register function
    "addon",          // module name
    nullptr,          // private data
    {nullptr},
};

// Runs when the runtime loads the shared library.
// NOLINTNEXTLINE(bugprone-reserved-identifier): the conventional name of a module's registrar.
__attribute__((constructor)) static void _register_addon() { napi_module_register(&addon_module); }
