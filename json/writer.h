// The one JSON writer of the house: objects, lists and JSON lines, written in the order given
// into one buffer. The run report and the --each lines of the utility are written with it, and
// so are the simulated gateway's log, capture and state file. It writes only: nothing here
// reads JSON. The standard library alone, so every layer may link it.
#pragma once

#include <concepts>
#include <cstddef>
#include <string>
#include <string_view>
#include <type_traits>

namespace jsonout {

// How the bytes of a string are written. Either way the result is valid JSON whatever the bytes.
enum class Escape {
    // Text for people and scripts (the run report): well-formed UTF-8 stays as it is and a byte
    // that is not part of it becomes U+FFFD; '"' and '\\' are escaped, and so are the control
    // characters (0x00 to 0x1F, 0x7F): \n, \r and \t by their short forms, the others as \u00XX.
    //   a"b -> "a\"b"    tab -> "\t"    0x01 -> "\u0001"    é -> "é"    0xFF -> "\ufffd"
    Text,
    // Every byte back (the simulated gateway's records, whose strings carry what a peer sent and
    // need not be UTF-8): '"' and '\\' are escaped, every byte below 0x20 and from 0x80 up is
    // written as \u0000 to \u001f and \u0080 to \u00ff, one character a byte (U+00E9 is the
    // byte 0xE9), and 0x7F stays as it is.
    //   a"b -> "a\"b"    tab -> "\u0009"    é (0xC3 0xA9) -> "\u00c3\u00a9"    0xFF -> "\u00ff"
    Bytes,
};

// Appends `text` as a JSON string, quotes included.
void AppendString(std::string& out, std::string_view text, Escape escape);
// `text` as a JSON string, quoted.
std::string String(std::string_view text, Escape escape = Escape::Text);

// An integer type; bool is none: it goes to Bool.
template <typename T>
concept Integer = std::integral<T> && !std::same_as<T, bool>;

// Writes one JSON value, usually an object, token by token: a value goes where one may stand (the
// writer's first, a list's next, after Key), and the commas come by themselves. A field is Key
// and its value in one call. Every string, the names included, is written with the writer's
// Escape.
//   Writer w;  w.Object().Int("n", 1).List("l").Str("a").Null().End().Bool("b", true);
//   w.Text() -> {"n":1,"l":["a",null],"b":true}
class Writer {
  public:
    explicit Writer(Escape escape = Escape::Text) : escape(escape) {}

    // Opens an object or a list; End closes the innermost one still open.
    Writer& Object();
    Writer& List();
    Writer& End();
    // The name of the next value in an object.
    Writer& Key(std::string_view name);

    Writer& Str(std::string_view text);
    // An integer of any width and sign, in decimal: -3 -> -3.
    template <Integer T>
    Writer& Int(T value) {
        if constexpr (std::is_signed_v<T>) {
            return Signed(value);
        } else {
            return Unsigned(value);
        }
    }
    // A number with one decimal, as printf's "%.1f" writes it: 12.34 -> 12.3. A value that JSON
    // cannot carry (infinite, not a number) is written as null.
    Writer& Tenths(double value);
    Writer& Bool(bool value);
    Writer& Bool(const char*) = delete;  // a name given without its value
    Writer& Null();

    // Fields: the name, then the value.
    Writer& Object(std::string_view name) { return Key(name).Object(); }
    Writer& List(std::string_view name) { return Key(name).List(); }
    Writer& Str(std::string_view name, std::string_view text) { return Key(name).Str(text); }
    // The text, or null where there is none: has false -> "name":null.
    Writer& StrOrNull(std::string_view name, bool has, std::string_view text) {
        return has ? Str(name, text) : Null(name);
    }
    template <Integer T>
    Writer& Int(std::string_view name, T value) {
        return Key(name).Int(value);
    }
    Writer& Tenths(std::string_view name, double value) { return Key(name).Tenths(value); }
    Writer& Bool(std::string_view name, bool value) { return Key(name).Bool(value); }
    Writer& Null(std::string_view name) { return Key(name).Null(); }

    // What is written so far, each object and list still open closed: a record may be written
    // whole while its writer stays open for more fields.
    std::string Text() const;
    // The same and a line end: one JSON line.
    std::string Line() const;

  private:
    Writer& Open(char opener, char closer);
    Writer& Signed(long long value);
    Writer& Unsigned(unsigned long long value);
    template <typename T>
    Writer& Digits(T value);
    // The comma before a value or a name that follows another value.
    void Separate();

    Escape escape;
    std::string out;
    std::string closers;  // what closes each level still open, the innermost last
    bool more = false;    // a value stands before the next one: it takes a comma
};

}  // namespace jsonout
