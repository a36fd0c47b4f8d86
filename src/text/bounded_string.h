// Text of a declared capacity of at most 255 single-byte characters, stored the
// way the message base stores it: one length byte, then the characters.
//
// Every operation is total. Positions count from 1; indexes and counts are
// signed 16-bit numbers, and out-of-range values are clipped by the rules given
// with each operation. Over-long results are cut silently at the end. Giving a
// string a new value writes only its length byte and its characters: the
// storage bytes after the length keep what they held, which is what a text
// record written back to MSGTXT.BBS relies on.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace zelpor {

// A read-only view of the characters of a string; what the operations read.
class Text {
 public:
  constexpr Text() = default;
  constexpr Text(const std::uint8_t* data, int length) : data_(data), length_(length) {}
  Text(std::string_view s)  // NOLINT: literals and std::string read as text
      : data_(reinterpret_cast<const std::uint8_t*>(s.data())), length_(static_cast<int>(s.size())) {}
  Text(const char* s) : Text(std::string_view(s)) {}  // NOLINT

  int Length() const { return length_; }
  const std::uint8_t* Data() const { return data_; }
  // The character at a position from 1 to Length().
  std::uint8_t At(int position) const { return data_[position - 1]; }
  std::string_view View() const { return {reinterpret_cast<const char*>(data_), static_cast<std::size_t>(length_)}; }
  std::string ToString() const { return std::string(View()); }

 private:
  const std::uint8_t* data_ = nullptr;
  int length_ = 0;
};

template <int N>
class BoundedString {
  static_assert(N >= 1 && N <= 255, "a bounded string holds 1 to 255 characters");

 public:
  static constexpr int kCapacity = N;

  BoundedString() { std::memset(bytes_, 0, sizeof bytes_); }
  BoundedString(Text value) : BoundedString() { Assign(value); }  // NOLINT: implicit from text
  BoundedString(const char* value) : BoundedString(Text(value)) {}  // NOLINT

  int Length() const { return bytes_[0]; }
  bool Empty() const { return bytes_[0] == 0; }
  std::uint8_t At(int position) const { return bytes_[position]; }
  Text View() const { return Text(bytes_ + 1, bytes_[0]); }
  operator Text() const { return View(); }  // NOLINT: every operation takes a Text
  std::string ToString() const { return View().ToString(); }

  // The stored form: the length byte followed by N character bytes.
  std::uint8_t* Storage() { return bytes_; }
  const std::uint8_t* Storage() const { return bytes_; }
  static constexpr int kStoredSize = N + 1;

  // The first min(length, N) characters of value. Value may view this
  // string's own storage.
  void Assign(Text value) {
    const int length = value.Length() < N ? value.Length() : N;
    if (length > 0) std::memmove(bytes_ + 1, value.Data(), static_cast<std::size_t>(length));
    bytes_[0] = static_cast<std::uint8_t>(length);
  }

  // Appends characters as far as the capacity allows.
  void Append(Text value) {
    const int room = N - Length();
    const int length = value.Length() < room ? value.Length() : room;
    if (length > 0) std::memmove(bytes_ + 1 + Length(), value.Data(), static_cast<std::size_t>(length));
    bytes_[0] = static_cast<std::uint8_t>(Length() + length);
  }
  void Append(std::uint8_t character) {
    if (Length() < N) {
      bytes_[1 + Length()] = character;
      ++bytes_[0];
    }
  }

 private:
  std::uint8_t bytes_[N + 1];
};

using String255 = BoundedString<255>;
using String80 = BoundedString<80>;
using String30 = BoundedString<30>;
using String20 = BoundedString<20>;

// Left followed by right, cut to the first 255 characters.
String255 Concat(Text left, Text right);

// Position of the first occurrence of pattern in text, or 0. An empty text
// gives 0, an empty pattern in a non-empty text gives 1.
std::int16_t Find(Text pattern, Text text);

// The characters from position index on, at most count of them. An index below
// 1 is taken as 1, a negative count as 0.
String255 Slice(Text text, std::int16_t index, std::int16_t count);

// Index arithmetic is done in int and brought back into the 16-bit range.
inline std::int16_t ClampIndex(int value) {
  return static_cast<std::int16_t>(value < -32768 ? -32768 : (value > 32767 ? 32767 : value));
}

// The text without positions index .. index + count - 1; window positions
// outside the text remove nothing.
template <int N>
void Erase(BoundedString<N>& text, std::int16_t index, std::int16_t count) {
  if (count <= 0) return;
  String255 result = Slice(text, 1, ClampIndex(index - 1));
  text.Assign(Concat(result, Slice(text, ClampIndex(index + count), 255)));
}

// 'a'..'z' become 'A'..'Z'; every other byte stays as it is.
inline std::uint8_t UpperChar(std::uint8_t c) {
  return (c >= 'a' && c <= 'z') ? static_cast<std::uint8_t>(c - ('a' - 'A')) : c;
}

// UpperChar applied to every character.
template <int N>
void UpperCase(BoundedString<N>& text) {
  for (int i = 1; i <= text.Length(); ++i) text.Storage()[i] = UpperChar(text.Storage()[i]);
}

// The decimal digits of value (a '-' in front when negative), with blanks in
// front up to width. The number is never shortened; width and text are cut to
// the capacity.
template <int N = 20>
BoundedString<N> FromInteger(std::int32_t value, int width) {
  // Built from the right: the digits, the sign, then the blanks in front.
  std::uint8_t text[N > 12 ? N : 12];
  int at = static_cast<int>(sizeof text);
  std::int64_t magnitude = value < 0 ? -static_cast<std::int64_t>(value) : value;
  do {
    text[--at] = static_cast<std::uint8_t>('0' + magnitude % 10);
    magnitude /= 10;
  } while (magnitude != 0);
  if (value < 0) text[--at] = '-';
  if (width > N) width = N;
  while (static_cast<int>(sizeof text) - at < width) text[--at] = ' ';
  BoundedString<N> result;
  result.Assign(Text(text + at, static_cast<int>(sizeof text) - at));
  return result;
}

// Same length and the same byte at every position.
inline bool Equals(Text a, Text b) {
  return a.Length() == b.Length() && (a.Length() == 0 || std::memcmp(a.Data(), b.Data(), static_cast<std::size_t>(a.Length())) == 0);
}

}  // namespace zelpor
