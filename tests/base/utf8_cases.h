// UTF-8 inputs with the UTF-16 text that the Windows conversion gives for them: valid text,
// truncated and overlong sequences, surrogates, stray continuation bytes, bytes that never
// occur in UTF-8, and 4-byte sequences. Each malformed maximal subpart becomes one U+FFFD.
//
// Wine 8 differs in one corner: after E0, ED, F0 or F4 it takes a second byte from 80 to BF
// into the malformed subpart although that byte cannot follow those leads (overlongs,
// surrogates, beyond U+10FFFF), so it gives one U+FFFD less there. `wine` records its text.
#pragma once
#include <string>

struct Utf8Case {
  const char* name;
  std::string bytes;  // without terminator; converted up to its end
  std::u16string text;
  std::u16string wine = std::u16string();  // Wine's text where it differs, else empty
};

inline const Utf8Case kUtf8Cases[] = {
    {"empty", "", u""},
    {"ascii", "Canyon Loop 01", u"Canyon Loop 01"},
    {"control bytes", "a\x01\x1F\x7F", u"a\x01\x1F\x7F"},
    {"two-byte", "Ren\xC3\xA9", u"Ren\u00E9"},
    {"three-byte", "\xE2\x82\xAC 5", u"\u20AC 5"},
    {"four-byte", "\xF0\x9F\x98\x80!", u"\U0001F600!"},
    {"smallest of each length", "\xC2\x80\xE0\xA0\x80\xF0\x90\x80\x80", u"\u0080\u0800\U00010000"},
    {"largest of each length", "\xDF\xBF\xEF\xBF\xBF\xF4\x8F\xBF\xBF", u"\u07FF\uFFFF\U0010FFFF"},
    {"around the surrogates", "\xED\x9F\xBF\xEE\x80\x80", u"\uD7FF\uE000"},
    {"truncated two-byte", "\xC3" "A", u"\uFFFD" "A"},
    {"truncated three-byte", "\xE2\x82" "A", u"\uFFFD" "A"},
    {"truncated four-byte", "\xF0\x9F\x98" "A", u"\uFFFD" "A"},
    {"truncated at the end", "A\xF0\x9F\x98", u"A\uFFFD"},
    {"lead after lead", "\xE2\xE2\x82\xAC", u"\uFFFD\u20AC"},
    {"overlong two-byte", "\xC0\x80\xC1\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"overlong three-byte", "\xE0\x80\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
    {"overlong three-byte high", "\xE0\x9F\xBF", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
    {"overlong four-byte", "\xF0\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
    {"overlong four-byte high", "\xF0\x8F\xBF\xBF", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
    {"high surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD"},
    {"low surrogate", "\xED\xBF\xBF" "x", u"\uFFFD\uFFFD\uFFFD" "x", u"\uFFFD\uFFFD" "x"},
    {"surrogate pair in UTF-8", "\xED\xA0\xBD\xED\xB8\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD",
     u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"above U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD", u"\uFFFD\uFFFD\uFFFD"},
    {"five-byte form", "\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"F5 lead", "\xF5\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    {"stray continuation bytes", "a\x80\xBF" "b", u"a\uFFFD\uFFFD" "b"},
    {"FE and FF", "\xFE\xFF" "c", u"\uFFFD\uFFFD" "c"},
    {"valid after invalid", "\xFF\xC3\xA9\x80\xE2\x82\xAC", u"\uFFFD\u00E9\uFFFD\u20AC"},
    {"truncated four-byte then four-byte", "\xF0\x9F\xF0\x9F\x98\x80", u"\uFFFD\U0001F600"},
};
