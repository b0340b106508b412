// Lists, binary values and process messages.
#include <cstring>
#include <memory>
#include <variant>
#include <vector>

#include "include/cef_process_message.h"
#include "include/cef_values.h"

namespace {

// A block of bytes that does not change after construction.
class BinaryValue : public CefBinaryValue {
 public:
  explicit BinaryValue(std::vector<unsigned char> data) : data_(std::move(data)) {}
  bool IsValid() override { return true; }
  CefRefPtr<CefBinaryValue> Copy() override { return new BinaryValue(data_); }
  size_t GetSize() override { return data_.size(); }
  size_t GetData(void* buffer, size_t buffer_size, size_t offset) override {
    // Also keeps the subtraction below from wrapping around when offset lies past the end.
    if (!buffer || offset >= data_.size()) return 0;
    // Copies what is left at most: with 10 bytes, offset 8 and room for 4, it copies 2.
    size_t n = std::min(buffer_size, data_.size() - offset);
    memcpy(buffer, data_.data() + offset, n);
    return n;
  }

 private:
  std::vector<unsigned char> data_;
  IMPLEMENT_REFCOUNTING(BinaryValue);
};

// One slot of a list. type tells which of the other fields counts; the rest keep their defaults.
struct Entry {
  cef_value_type_t type = VTYPE_NULL;
  bool b = false;
  int i = 0;
  double d = 0;
  CefString s;
  CefRefPtr<CefBinaryValue> binary;
  CefRefPtr<CefListValue> list;
};

// A list of typed slots. Getters answer a default when the index or the type does not fit, and
// setters make the slot they need through Put.
class ListValue : public CefListValue {
 public:
  bool IsValid() override { return true; }
  bool IsOwned() override { return false; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefListValue> Copy() override {
    CefRefPtr<ListValue> copy = new ListValue;
    // So far the copy shares nested lists and binary values with this list. The loop gives it its
    // own, and the call to Copy repeats this at each level below.
    copy->entries_ = entries_;
    for (Entry& e : copy->entries_) {
      if (e.list) e.list = e.list->Copy();
      if (e.binary) e.binary = e.binary->Copy();
    }
    return copy.get();
  }
  // New slots are VTYPE_NULL; a smaller size cuts off the end.
  bool SetSize(size_t size) override { entries_.resize(size); return true; }
  size_t GetSize() override { return entries_.size(); }
  bool Clear() override { entries_.clear(); return true; }
  // Later items move down by one index.
  bool Remove(int index) override {
    if (!Has(index)) return false;
    entries_.erase(entries_.begin() + index);
    return true;
  }
  // VTYPE_INVALID means there is no such slot, VTYPE_NULL that the slot is there but empty.
  cef_value_type_t GetType(int index) override { return Has(index) ? entries_[index].type : VTYPE_INVALID; }
  bool GetBool(int index) override { return Is(index, VTYPE_BOOL) ? entries_[index].b : false; }
  int GetInt(int index) override { return Is(index, VTYPE_INT) ? entries_[index].i : 0; }
  double GetDouble(int index) override {
    if (Is(index, VTYPE_DOUBLE)) return entries_[index].d;
    // Integers are widened on reading. The reverse does not hold: GetInt answers 0 for a slot that
    // holds 2.5.
    if (Is(index, VTYPE_INT)) return entries_[index].i;
    return 0;
  }
  CefString GetString(int index) override { return Is(index, VTYPE_STRING) ? entries_[index].s : CefString(); }
  CefRefPtr<CefBinaryValue> GetBinary(int index) override {
    return Is(index, VTYPE_BINARY) ? entries_[index].binary : nullptr;
  }
  // Hands out the stored list itself, so changes the caller makes show up here. Copy gives an
  // independent one.
  CefRefPtr<CefListValue> GetList(int index) override {
    return Is(index, VTYPE_LIST) ? entries_[index].list : nullptr;
  }
  bool SetNull(int index) override { return Put(index) != nullptr; }
  bool SetBool(int index, bool v) override {
    if (Entry* e = Put(index)) { e->type = VTYPE_BOOL; e->b = v; return true; }
    return false;
  }
  bool SetInt(int index, int v) override {
    if (Entry* e = Put(index)) { e->type = VTYPE_INT; e->i = v; return true; }
    return false;
  }
  bool SetDouble(int index, double v) override {
    if (Entry* e = Put(index)) { e->type = VTYPE_DOUBLE; e->d = v; return true; }
    return false;
  }
  bool SetString(int index, const CefString& v) override {
    if (Entry* e = Put(index)) { e->type = VTYPE_STRING; e->s = v; return true; }
    return false;
  }
  // A null value is stored as VTYPE_NULL, so a slot of type VTYPE_BINARY has a value to hand out.
  // SetList does the same for lists.
  bool SetBinary(int index, CefRefPtr<CefBinaryValue> v) override {
    if (!v) return SetNull(index);
    if (Entry* e = Put(index)) { e->type = VTYPE_BINARY; e->binary = v; return true; }
    return false;
  }
  bool SetList(int index, CefRefPtr<CefListValue> v) override {
    if (!v) return SetNull(index);
    // The list is kept by reference. It must not contain this one, directly or further down, or
    // Copy would not come to an end.
    if (Entry* e = Put(index)) { e->type = VTYPE_LIST; e->list = v; return true; }
    return false;
  }

 private:
  bool Has(int index) const { return index >= 0 && size_t(index) < entries_.size(); }
  bool Is(int index, cef_value_type_t t) const { return Has(index) && entries_[index].type == t; }
  // Makes the slot ready for a new value and answers null only for a negative index. An index past
  // the end grows the list: Put(3) on a list of one gives four slots, with 1 and 2 null. The
  // pointer holds until entries_ changes size again.
  Entry* Put(int index) {
    if (index < 0) return nullptr;
    if (size_t(index) >= entries_.size()) entries_.resize(index + 1);
    // Drops the old value with its references and leaves VTYPE_NULL, which is all that SetNull
    // needs.
    entries_[index] = Entry();
    return &entries_[index];
  }

  std::vector<Entry> entries_;
  IMPLEMENT_REFCOUNTING(ListValue);
};

// A name with its arguments. A message is filled after Create through GetArgumentList, which hands
// out the live list.
class ProcessMessage : public CefProcessMessage {
 public:
  // args must not be null, since Copy calls it without a test.
  ProcessMessage(const CefString& name, CefRefPtr<CefListValue> args) : name_(name), args_(args) {}
  bool IsValid() override { return true; }
  bool IsReadOnly() override { return false; }
  CefRefPtr<CefProcessMessage> Copy() override { return new ProcessMessage(name_, args_->Copy()); }
  CefString GetName() override { return name_; }
  CefRefPtr<CefListValue> GetArgumentList() override { return args_; }

 private:
  CefString name_;
  CefRefPtr<CefListValue> args_;
  IMPLEMENT_REFCOUNTING(ProcessMessage);
};

}  // namespace

CefRefPtr<CefBinaryValue> CefBinaryValue::Create(const void* data, size_t size) {
  // Null with size 0 is allowed and gives an empty value, as for an empty array in DecodeList.
  if (!data && size) return nullptr;
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // The bytes are copied, so the caller's buffer may go right after the call.
  return new BinaryValue(std::vector<unsigned char>(p, p + size));
}

CefRefPtr<CefListValue> CefListValue::Create() { return new ListValue; }

CefRefPtr<CefProcessMessage> CefProcessMessage::Create(const CefString& name) {
  return new ProcessMessage(name, CefListValue::Create());
}
