// CefV8Context and CefV8Value over JavaScriptCore's GObject API.
#include <cmath>
#include <vector>

#include "renderer.h"

namespace cef_internal {

namespace {

// Wraps JavaScriptCore contexts, values and exceptions as CEF objects, and lets script call native
// handlers. A process-wide stack of entered contexts decides where new values are made. The static
// creators go through it, and CallNative pushes a context around each handler call so that values
// the handler makes land in the calling script's context. Value wrappers own one reference to
// their JSCValue, so a borrowed value needs an extra reference before it is wrapped. Pending
// JavaScriptCore exceptions are copied into a wrapper and cleared after a call or an evaluation,
// so that they do not show up as the result of a later one.
class V8Context;
// The vector is allocated once and not freed, so no counted context is released by static
// destructors at process exit. There is one stack for all threads and no lock, so entering,
// leaving and creating values belong on a single thread.
std::vector<CefRefPtr<CefV8Context>>& Stack() {
  static auto* stack = new std::vector<CefRefPtr<CefV8Context>>;
  return *stack;
}

JSCContext* JsOf(CefRefPtr<CefV8Context> context);

// The JavaScriptCore context values are made in now.
JSCContext* CurrentJs() {
  // An explicitly entered context wins. With none entered, JavaScriptCore answers only while it is
  // running a native callback, so elsewhere this is null and value creation fails.
  if (!Stack().empty()) return JsOf(Stack().back());
  return jsc_context_get_current();
}

class V8Exception : public CefV8Exception {
 public:
  // Copies everything out at once, because the callers clear the exception from its context right
  // after building this object. Missing text becomes an empty string.
  explicit V8Exception(JSCException* e) {
    const char* m = jsc_exception_get_message(e);
    message_ = CefString(m ? m : "");
    const char* uri = jsc_exception_get_source_uri(e);
    resource_ = CefString(uri ? uri : "");
    line_ = int(jsc_exception_get_line_number(e));
    column_ = int(jsc_exception_get_column_number(e));
  }
  CefString GetMessage() override { return message_; }
  CefString GetSourceLine() override { return CefString(); }
  CefString GetScriptResourceName() override { return resource_; }
  int GetLineNumber() override { return line_; }
  int GetStartPosition() override { return 0; }
  int GetEndPosition() override { return 0; }
  // JavaScriptCore reports a single column, so start and end are the same.
  int GetStartColumn() override { return column_; }
  int GetEndColumn() override { return column_; }

 private:
  CefString message_, resource_;
  int line_ = 0, column_ = 0;
  IMPLEMENT_REFCOUNTING(V8Exception);
};

// Owns one reference to a JSCValue. The handler and name are filled in only for wrappers that
// CreateFunction returns; wrappers made by Wrap have neither.
class V8Value : public CefV8Value {
 public:
  // Takes the reference.
  explicit V8Value(JSCValue* value, CefRefPtr<CefV8Handler> handler = nullptr, const CefString& name = CefString())
      : value_(value), handler_(handler), function_name_(name) {}
  ~V8Value() override {
    if (value_) g_object_unref(value_);
  }
  JSCValue* value() const { return value_; }

  bool IsValid() override { return value_ != nullptr; }
  bool IsUndefined() override { return value_ && jsc_value_is_undefined(value_); }
  bool IsNull() override { return value_ && jsc_value_is_null(value_); }
  bool IsBool() override { return value_ && jsc_value_is_boolean(value_); }
  bool IsInt() override {
    if (!value_ || !jsc_value_is_number(value_)) return false;
    double d = jsc_value_to_double(value_);
    // Judged by value, since JavaScript has one number type: 3.0 passes and 3.5 does not. NaN
    // fails the floor comparison because it never equals itself, and infinity passes that but
    // fails the range.
    return std::floor(d) == d && d >= -2147483648.0 && d <= 2147483647.0;
  }
  bool IsUInt() override {
    if (!value_ || !jsc_value_is_number(value_)) return false;
    double d = jsc_value_to_double(value_);
    // 4294967295 passes here but not in IsInt, while -1 passes there but not here.
    return std::floor(d) == d && d >= 0 && d <= 4294967295.0;
  }
  bool IsDouble() override { return value_ && jsc_value_is_number(value_); }
  bool IsDate() override { return IsObject() && jsc_value_object_is_instance_of(value_, "Date"); }
  bool IsString() override { return value_ && jsc_value_is_string(value_); }
  // Also true for arrays and functions, so the property methods guarded by this work on them too.
  bool IsObject() override { return value_ && jsc_value_is_object(value_); }
  bool IsArray() override { return value_ && jsc_value_is_array(value_); }
  bool IsFunction() override { return value_ && jsc_value_is_function(value_); }
  bool IsSame(CefRefPtr<CefV8Value> that) override {
    V8Value* o = dynamic_cast<V8Value*>(that.get());
    if (!o || !o->value_ || !value_) return false;
    // Answers without running script. It also makes a NaN equal to itself when both wrappers share
    // one JSCValue, where === would say false.
    if (o->value_ == value_) return true;
    // Same object or primitive: JavaScript's ===.
    JSCContext* ctx = jsc_value_get_context(value_);
    JSCValue* eq = jsc_context_evaluate(ctx, "(function(a,b){return a===b;})", -1);
    JSCValue* args[] = {value_, o->value_};
    JSCValue* r = jsc_value_function_callv(eq, 2, args);
    bool same = jsc_value_to_boolean(r);
    g_object_unref(r);
    g_object_unref(eq);
    return same;
  }
  bool GetBoolValue() override { return value_ && jsc_value_to_boolean(value_); }
  int32 GetIntValue() override { return value_ ? jsc_value_to_int32(value_) : 0; }
  // Goes through double rather than int32, so 3000000000 comes back intact instead of turning
  // negative.
  uint32 GetUIntValue() override { return value_ ? uint32(jsc_value_to_double(value_)) : 0; }
  double GetDoubleValue() override { return value_ ? jsc_value_to_double(value_) : 0; }
  CefTime GetDateValue() override {
    CefTime t;
    if (!IsDate()) return t;
    JSCValue* ms = jsc_value_object_invoke_method(value_, "getTime", G_TYPE_NONE);
    double v = jsc_value_to_double(ms);
    g_object_unref(ms);
    // Splits milliseconds since the epoch: 1500250 becomes 1500 whole seconds here and 250 in
    // millisecond below.
    t.SetTimeT(time_t(v / 1000));
    t.millisecond = int(std::fmod(v, 1000));
    return t;
  }
  CefString GetStringValue() override {
    // Without this test the conversion below would return the words "undefined" and "null". Other
    // types are converted as script would, so the number 5 gives "5".
    if (!value_ || jsc_value_is_undefined(value_) || jsc_value_is_null(value_)) return CefString();
    char* s = jsc_value_to_string(value_);
    CefString out(s ? s : "");
    g_free(s);
    return out;
  }

  // Reflects only function calls made through this wrapper; property access does not set
  // exception_.
  bool HasException() override { return exception_ != nullptr; }
  CefRefPtr<CefV8Exception> GetException() override { return exception_; }
  bool ClearException() override { exception_ = nullptr; return true; }

  bool HasValue(const CefString& key) override {
    return IsObject() && jsc_value_object_has_property(value_, key.ToString().c_str());
  }
  // JavaScript property names are strings, so index 3 and key "3" name the same property.
  bool HasValue(int index) override { return HasValue(CefString(std::to_string(index))); }
  bool DeleteValue(const CefString& key) override {
    return IsObject() && jsc_value_object_delete_property(value_, key.ToString().c_str());
  }
  bool DeleteValue(int index) override { return DeleteValue(CefString(std::to_string(index))); }
  CefRefPtr<CefV8Value> GetValue(const CefString& key) override {
    if (!IsObject()) return nullptr;
    // A missing property yields a valid wrapper holding undefined. Null is returned only when this
    // value is not an object.
    JSCValue* v = jsc_value_object_get_property(value_, key.ToString().c_str());
    return Wrap(v);
  }
  CefRefPtr<CefV8Value> GetValue(int index) override {
    // A negative index must be stopped before the cast, which would turn -1 into 4294967295.
    if (!IsObject() || index < 0) return nullptr;
    return Wrap(jsc_value_object_get_property_at_index(value_, guint(index)));
  }
  bool SetValue(const CefString& key, CefRefPtr<CefV8Value> value, PropertyAttribute attribute) override {
    V8Value* v = dynamic_cast<V8Value*>(value.get());
    if (!IsObject() || !v || !v->value_) return false;
    // CEF attributes name restrictions while JavaScriptCore flags name permissions, so each bit is
    // inverted. No attributes gives all three flags; READONLY alone gives enumerable and
    // configurable without writable.
    int flags = 0;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_READONLY)) flags |= JSC_VALUE_PROPERTY_WRITABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTENUM)) flags |= JSC_VALUE_PROPERTY_ENUMERABLE;
    if (!(attribute & V8_PROPERTY_ATTRIBUTE_DONTDELETE)) flags |= JSC_VALUE_PROPERTY_CONFIGURABLE;
    std::string name = key.ToString();
    JSCContext* ctx = jsc_value_get_context(value_);
    jsc_value_object_define_property_data(value_, name.c_str(), JSCValuePropertyFlags(flags), v->value_);
    if (JSCException* e = jsc_context_get_exception(ctx)) {
      (void)e;
      // Must be cleared before the retry, or the check after it would see this old exception and
      // report failure. The retry does not apply the requested attributes.
      jsc_context_clear_exception(ctx);
      // A property the page made unconfigurable: a plain assignment.
      jsc_value_object_set_property(value_, name.c_str(), v->value_);
      // The assignment can throw as well, for example from a setter on the page's object; only
      // then does the call fail.
      if (jsc_context_get_exception(ctx)) {
        jsc_context_clear_exception(ctx);
        return false;
      }
    }
    return true;
  }
  bool SetValue(int index, CefRefPtr<CefV8Value> value) override {
    V8Value* v = dynamic_cast<V8Value*>(value.get());
    if (!IsObject() || !v || index < 0) return false;
    jsc_value_object_set_property_at_index(value_, guint(index), v->value_);
    return true;
  }
  bool SetValue(const CefString&, AccessControl, PropertyAttribute) override { return false; }
  bool GetKeys(std::vector<CefString>& keys) override {
    // Emptied before the type check, so the caller's earlier entries are gone even when the result
    // is false.
    keys.clear();
    if (!IsObject()) return false;
    gchar** names = jsc_value_object_enumerate_properties(value_);
    // The list is null when there are no enumerable properties, hence the test of p itself;
    // g_strfreev accepts null too.
    for (gchar** p = names; p && *p; ++p) keys.push_back(CefString(*p));
    g_strfreev(names);
    return true;
  }
  int GetArrayLength() override {
    if (!IsArray()) return 0;
    JSCValue* len = jsc_value_object_get_property(value_, "length");
    int n = jsc_value_to_int32(len);
    g_object_unref(len);
    return n;
  }
  CefString GetFunctionName() override {
    // The name given to CreateFunction wins. Functions from script have none stored, so theirs is
    // read from the "name" property; a value that is not a function gives an empty string.
    if (!function_name_.empty() || !IsFunction()) return function_name_;
    JSCValue* name = jsc_value_object_get_property(value_, "name");
    char* s = jsc_value_to_string(name);
    CefString out(s ? s : "");
    g_free(s);
    g_object_unref(name);
    return out;
  }
  // Null for a function read back through GetValue, even one made by CreateFunction, because
  // reading it back builds a new wrapper.
  CefRefPtr<CefV8Handler> GetFunctionHandler() override { return handler_; }
  CefRefPtr<CefV8Value> ExecuteFunction(CefRefPtr<CefV8Value> object, const CefV8ValueList& arguments) override {
    return ExecuteFunctionWithContext(nullptr, object, arguments);
  }
  CefRefPtr<CefV8Value> ExecuteFunctionWithContext(CefRefPtr<CefV8Context> context, CefRefPtr<CefV8Value> object,
                                                   const CefV8ValueList& arguments) override {
    if (!IsFunction()) return nullptr;
    JSCContext* ctx = jsc_value_get_context(value_);
    std::vector<JSCValue*> args;
    V8Value* self = dynamic_cast<V8Value*>(object.get());
    // Slot 0 becomes "this" for the call below, so two arguments make three entries. A null here
    // is a placeholder that is replaced with undefined further down.
    args.push_back(self && self->value_ ? self->value_ : nullptr);
    for (auto& a : arguments) {
      V8Value* v = dynamic_cast<V8Value*>(a.get());
      args.push_back(v ? v->value_ : nullptr);
    }
    // Holds just the undefined values created here. The other entries in args are borrowed from
    // their wrappers and must not be released after the call.
    std::vector<JSCValue*> owned;
    for (auto& a : args) {
      if (!a) {
        a = jsc_value_new_undefined(ctx);
        owned.push_back(a);
      }
    }
    // Entering changes what GetCurrentContext and the creators see during the call. The function
    // itself still runs in the context it belongs to.
    if (context) EnterContext(context);
    // fn.call(this, ...args)
    JSCValue* result = jsc_value_object_invoke_methodv(value_, "call", guint(args.size()), args.data());
    if (context) ExitContext();
    for (JSCValue* o : owned) g_object_unref(o);
    // Drops the failure of an earlier call, so that HasException afterwards speaks for this one.
    exception_ = nullptr;
    if (JSCException* e = jsc_context_get_exception(ctx)) {
      // The exception is kept on the function's wrapper, not on the result, which is null. Callers
      // find the reason through GetException on the function they called.
      exception_ = new V8Exception(e);
      jsc_context_clear_exception(ctx);
      if (result) g_object_unref(result);
      return nullptr;
    }
    return Wrap(result);
  }

  // Takes over the caller's reference, as the constructor does; a borrowed value needs
  // g_object_ref first. Null stays null, so no wrapper is made around nothing.
  static CefRefPtr<CefV8Value> Wrap(JSCValue* v) {
    if (!v) return nullptr;
    return new V8Value(v);
  }

 private:
  JSCValue* value_;
  CefRefPtr<CefV8Handler> handler_;
  CefString function_name_;
  CefRefPtr<CefV8Exception> exception_;
  IMPLEMENT_REFCOUNTING(V8Value);
};

// A light wrapper: several may exist for one JavaScriptCore context, as CallNative makes a new one
// per call. It holds counted references to the browser and frame and its own reference to the
// script context.
class V8Context : public CefV8Context {
 public:
  V8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, JSCContext* js)
      : browser_(browser), frame_(frame), js_(JSC_CONTEXT(g_object_ref(js))) {}
  ~V8Context() override { g_object_unref(js_); }
  JSCContext* js() const { return js_; }

  // A context lives as long as its frame.
  bool IsValid() override { return !frame_ || frame_->IsValid(); }
  CefRefPtr<CefBrowser> GetBrowser() override { return browser_; }
  CefRefPtr<CefFrame> GetFrame() override { return frame_; }
  CefRefPtr<CefV8Value> GetGlobal() override { return V8Value::Wrap(jsc_context_get_global_object(js_)); }
  // Pushes even if this context is already on the stack, so every Enter needs its own Exit.
  bool Enter() override {
    EnterContext(this);
    return true;
  }
  // Pops the top entry without comparing it with this context, so contexts must be left in the
  // reverse order of entering. False means nothing was entered.
  bool Exit() override {
    if (Stack().empty()) return false;
    ExitContext();
    return true;
  }
  bool IsSame(CefRefPtr<CefV8Context> that) override {
    V8Context* o = dynamic_cast<V8Context*>(that.get());
    // Compares the underlying contexts, since two different wrappers may stand for the same one.
    return o && o->js_ == js_;
  }
  bool Eval(const CefString& code, CefRefPtr<CefV8Value>& retval, CefRefPtr<CefV8Exception>& exception) override {
    std::string text = code.ToString();
    JSCValue* r = jsc_context_evaluate(js_, text.c_str(), gssize(text.size()));
    // On failure retval is null and exception is filled. On success exception is left as the
    // caller passed it.
    if (JSCException* e = jsc_context_get_exception(js_)) {
      exception = new V8Exception(e);
      jsc_context_clear_exception(js_);
      if (r) g_object_unref(r);
      retval = nullptr;
      return false;
    }
    retval = V8Value::Wrap(r);
    return true;
  }

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefFrame> frame_;
  JSCContext* js_;
  IMPLEMENT_REFCOUNTING(V8Context);
};

// Null for a null context or one of another class. Defined down here because the cast needs the
// complete V8Context type.
JSCContext* JsOf(CefRefPtr<CefV8Context> context) {
  V8Context* c = dynamic_cast<V8Context*>(context.get());
  return c ? c->js() : nullptr;
}

// What a native function keeps: its handler, name and the page and frame it
// was made for (not the script context, which owns the function).
struct FunctionData {
  CefRefPtr<CefV8Handler> handler;
  CefString name;
  // Browser and frame are both null if the function was created with no context entered. Contexts
  // built from them then have no frame and count as valid.
  CefRefPtr<CefBrowser> browser;
  CefRefPtr<CefFrame> frame;
};

// Entry point for script calling a function made by CreateFunction. It wraps the arguments, runs
// the handler with the calling context entered, then turns the outcome into a thrown error or a
// returned value.
JSCValue* CallNative(GPtrArray* args, gpointer data) {
  FunctionData* f = static_cast<FunctionData*>(data);
  JSCContext* js = jsc_context_get_current();
  if (!js) return nullptr;
  CefRefPtr<CefV8Context> context = MakeV8Context(f->browser, f->frame, js);
  CefV8ValueList arguments;
  // The array keeps its own references, so each element gets an extra one for its wrapper to
  // release.
  for (guint i = 0; i < args->len; ++i)
    arguments.push_back(new V8Value(JSC_VALUE(g_object_ref(g_ptr_array_index(args, i)))));
  // The handler receives the global object here, not the "this" of the script's call.
  CefRefPtr<CefV8Value> object = V8Value::Wrap(jsc_context_get_global_object(js));
  CefRefPtr<CefV8Value> retval;
  CefString exception;
  // Without this the handler would find no current context, or that of an outer call when calls
  // are nested.
  EnterContext(context);
  bool handled = f->handler->Execute(f->name, object, arguments, retval, exception);
  ExitContext();
  // An exception text takes precedence over any return value, whether or not the handler reported
  // the call as handled.
  if (!exception.empty()) {
    jsc_context_throw(js, exception.ToString().c_str());
    return jsc_value_new_undefined(js);
  }
  // An unhandled call, or a handled one that set no return value, evaluates to undefined in
  // script.
  V8Value* r = handled ? dynamic_cast<V8Value*>(retval.get()) : nullptr;
  // The extra reference goes to JavaScriptCore; retval drops its own when this function returns.
  if (r && r->value()) return JSC_VALUE(g_object_ref(r->value()));
  return jsc_value_new_undefined(js);
}

}  // namespace

CefRefPtr<CefV8Context> MakeV8Context(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, JSCContext* js) {
  return new V8Context(browser, frame, js);
}

void EnterContext(CefRefPtr<CefV8Context> context) { Stack().push_back(context); }

void ExitContext() {
  if (!Stack().empty()) Stack().pop_back();
}

}  // namespace cef_internal

using namespace cef_internal;

CefRefPtr<CefV8Context> CefV8Context::GetCurrentContext() {
  // Unlike CurrentJs, this looks only at the stack and does not fall back to the context
  // JavaScriptCore is running.
  return Stack().empty() ? nullptr : Stack().back();
}

CefRefPtr<CefV8Context> CefV8Context::GetEnteredContext() { return GetCurrentContext(); }

bool CefV8Context::InContext() { return !Stack().empty(); }

namespace {
// Shared path of the creators. The callable must return a reference of its own, which the wrapper
// takes over, and it runs before Make returns. With no context the creator returns null, so
// callers need to check.
template <typename F>
CefRefPtr<CefV8Value> Make(F f) {
  JSCContext* js = CurrentJs();
  if (!js) return nullptr;
  return V8Value::Wrap(f(js));
}
}  // namespace

CefRefPtr<CefV8Value> CefV8Value::CreateUndefined() { return Make([](JSCContext* c) { return jsc_value_new_undefined(c); }); }
CefRefPtr<CefV8Value> CefV8Value::CreateNull() { return Make([](JSCContext* c) { return jsc_value_new_null(c); }); }
CefRefPtr<CefV8Value> CefV8Value::CreateBool(bool v) {
  return Make([v](JSCContext* c) { return jsc_value_new_boolean(c, v); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateInt(int32 v) {
  return Make([v](JSCContext* c) { return jsc_value_new_number(c, v); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateUInt(uint32 v) {
  return Make([v](JSCContext* c) { return jsc_value_new_number(c, v); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateDouble(double v) {
  return Make([v](JSCContext* c) { return jsc_value_new_number(c, v); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateDate(const CefTime& date) {
  // The reverse of GetDateValue: 1500 seconds and 250 milliseconds give 1500250.
  double ms = double(date.GetTimeT()) * 1000 + date.millisecond;
  return Make([ms](JSCContext* c) {
    JSCValue* ctor = jsc_context_get_value(c, "Date");
    JSCValue* arg = jsc_value_new_number(c, ms);
    JSCValue* args[] = {arg};
    JSCValue* d = jsc_value_constructor_callv(ctor, 1, args);
    g_object_unref(arg);
    g_object_unref(ctor);
    return d;
  });
}
CefRefPtr<CefV8Value> CefV8Value::CreateString(const CefString& v) {
  std::string s = v.ToString();
  // Capturing s by reference is sound because Make runs the lambda at once and does not store it.
  return Make([&s](JSCContext* c) { return jsc_value_new_string(c, s.c_str()); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateObject(CefRefPtr<CefV8Accessor>) {
  return Make([](JSCContext* c) { return jsc_value_new_object(c, nullptr, nullptr); });
}
CefRefPtr<CefV8Value> CefV8Value::CreateArray(int length) {
  return Make([length](JSCContext* c) {
    // G_TYPE_NONE ends the argument list at once, so the array starts empty. Setting its length to
    // 3 then gives three holes rather than stored elements; a negative length counts as 0.
    JSCValue* a = jsc_value_new_array(c, G_TYPE_NONE);
    JSCValue* len = jsc_value_new_number(c, length < 0 ? 0 : length);
    jsc_value_object_set_property(a, "length", len);
    g_object_unref(len);
    return a;
  });
}
CefRefPtr<CefV8Value> CefV8Value::CreateFunction(const CefString& name, CefRefPtr<CefV8Handler> handler) {
  JSCContext* js = CurrentJs();
  if (!js || !handler) return nullptr;
  CefRefPtr<CefV8Context> context = CefV8Context::GetCurrentContext();
  // Remembers the page and frame entered at creation, which CallNative uses to rebuild a context
  // on each call. The context in js may come from JavaScriptCore alone, in which case both are
  // null.
  FunctionData* data = new FunctionData{handler, name, context ? context->GetBrowser() : nullptr,
                                        context ? context->GetFrame() : nullptr};
  std::string n = name.ToString();
  // The function owns data from here on: the lambda deletes it when JavaScriptCore disposes of the
  // function, which also releases the handler reference it holds.
  JSCValue* fn = jsc_value_new_function_variadic(
      js, n.c_str(), G_CALLBACK(CallNative), data, [](gpointer d) { delete static_cast<FunctionData*>(d); },
      JSC_TYPE_VALUE);
  // The wrapper keeps its own handler reference, separate from the one in data, so
  // GetFunctionHandler can answer without asking JavaScriptCore.
  return new V8Value(fn, handler, name);
}
