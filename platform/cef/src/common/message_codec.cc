/*
 * Turns argument lists into GVariants and back, so that they can travel as the parameters of a
 * WebKit user message. EncodeList boxes each item according to its type, and DecodeList tests the
 * type of each box to choose the setter. Both call themselves for nested lists. The two must
 * change together: a type that only EncodeList knows arrives as null.
 */
#include "message_codec.h"

#include <vector>

namespace cef_internal {

GVariant* EncodeList(CefRefPtr<CefListValue> list) {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE("av"));
  // A null list is encoded like an empty one.
  size_t n = list ? list->GetSize() : 0;
  for (size_t i = 0; i < n; ++i) {
    int k = int(i);
    GVariant* v = nullptr;
    switch (list->GetType(k)) {
      case VTYPE_BOOL: v = g_variant_new_boolean(list->GetBool(k)); break;
      case VTYPE_INT: v = g_variant_new_int32(list->GetInt(k)); break;
      case VTYPE_DOUBLE: v = g_variant_new_double(list->GetDouble(k)); break;
      case VTYPE_STRING: v = g_variant_new_string(list->GetString(k).ToString().c_str()); break;
      case VTYPE_LIST: v = EncodeList(list->GetList(k)); break;
      case VTYPE_BINARY: {
        CefRefPtr<CefBinaryValue> b = list->GetBinary(k);
        std::vector<unsigned char> data(b->GetSize());
        b->GetData(data.data(), data.size(), 0);
        // The array takes a copy of the bytes, so data may go at the end of the case.
        v = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, data.data(), data.size(), 1);
        break;
      }
      // This type matches no test in DecodeList and so ends in its SetNull branch.
      default: v = g_variant_new_maybe(G_VARIANT_TYPE_BOOLEAN, nullptr); break;
    }
    g_variant_builder_add(&builder, "v", v);
  }
  return g_variant_builder_end(&builder);
}

CefRefPtr<CefListValue> DecodeList(GVariant* value) {
  CefRefPtr<CefListValue> list = CefListValue::Create();
  // A missing or foreign value gives an empty list, not a null pointer.
  if (!value || !g_variant_is_of_type(value, G_VARIANT_TYPE("av"))) return list;
  size_t n = g_variant_n_children(value);
  list->SetSize(n);
  for (size_t i = 0; i < n; ++i) {
    int k = int(i);
    // This call and the next each hand over a reference; both are dropped at the end of the round.
    GVariant* boxed = g_variant_get_child_value(value, i);
    GVariant* v = g_variant_get_variant(boxed);
    if (g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) {
      list->SetBool(k, g_variant_get_boolean(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_INT32)) {
      list->SetInt(k, g_variant_get_int32(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) {
      list->SetDouble(k, g_variant_get_double(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) {
      list->SetString(k, CefString(g_variant_get_string(v, nullptr)));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE("av"))) {
      list->SetList(k, DecodeList(v));
    } else if (g_variant_is_of_type(v, G_VARIANT_TYPE_BYTESTRING)) {
      gsize size = 0;
      // With elements of one byte, size is the byte count. The data belongs to v, so it must be
      // copied before v is released.
      const void* data = g_variant_get_fixed_array(v, &size, 1);
      list->SetBinary(k, CefBinaryValue::Create(data, size));
    } else {
      list->SetNull(k);
    }
    g_variant_unref(v);
    g_variant_unref(boxed);
  }
  return list;
}

}  // namespace cef_internal
