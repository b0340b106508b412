/*
 * Macros that delete a class's copy operations or default constructor, and one that counts array
 * elements at compile time.
 */
#pragma once

#define DISALLOW_COPY_AND_ASSIGN(TypeName) \
  TypeName(const TypeName&) = delete;      \
  void operator=(const TypeName&) = delete

#define DISALLOW_IMPLICIT_CONSTRUCTORS(TypeName) \
  TypeName() = delete;                           \
  DISALLOW_COPY_AND_ASSIGN(TypeName)

#ifndef arraysize
/* Declared without a body because only sizeof looks at it: int[5] yields a reference to char[5],
   so 5. A pointer does not match and fails to compile. */
template <typename T, size_t N>
char (&ArraySizeHelper(T (&array)[N]))[N];
#define arraysize(array) (sizeof(ArraySizeHelper(array)))
#endif
