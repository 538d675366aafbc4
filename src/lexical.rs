//! Lexical checks on the texts of the core's answer, made before a text
//! reaches a `proc_macro` constructor or the compiler's lexer.
//!
//! `Literal::from_str` and `TokenStream::from_str` hand their text to the
//! compiler's lexer, which treats an unterminated string, character or
//! block comment (and a few other slips) as a fatal error: the macro call
//! would end as "custom attribute panicked" with no message at all. So a
//! literal's text is first checked to be exactly one complete literal
//! token, and an identifier's text to be shaped like one identifier. The
//! checks are conservative: what they accept lexes cleanly, and everything
//! the compiler itself hands to a macro is accepted.
//!
//! Like the rest of the shim these run unoptimised in a user's dev build,
//! and are compiled on every clean build of a user's crate, so they are
//! plain loops over bytes: no closures, iterator adapters or derived
//! traits, each of which the compiler would instantiate and check anew.

/// Path keywords and `_`, which have no raw form (`r#self` is an error).
pub fn has_raw_form(name: &[u8]) -> bool {
    !matches!(name, b"_" | b"crate" | b"self" | b"super" | b"Self")
}

/// Whether `text` is shaped like one identifier (`r#` already taken off a
/// raw one, which `raw` tells): `$crate`, or a letter or `_` followed by
/// letters, digits and `_`, and not a path keyword if raw. With
/// `non_ascii`, bytes of non-ASCII characters may stand anywhere; whether
/// those characters may form an identifier is for the caller to know (the
/// shim accepts only names the input holds, which the compiler checked).
pub fn is_ident_shape(text: &[u8], raw: bool, non_ascii: bool) -> bool {
    if matches!(text, b"$crate") {
        return !raw;
    }
    if text.is_empty() || text[0].is_ascii_digit() {
        return false;
    }
    let mut i = 0;
    while i < text.len() {
        let c = text[i];
        let allowed = c.is_ascii_alphanumeric() || c == b'_' || (non_ascii && !c.is_ascii());
        if !allowed {
            return false;
        }
        i += 1;
    }
    !raw || has_raw_form(text)
}

/// Whether `text` is exactly one literal token, lexed without error: a
/// number (a leading `-` allowed, as `Literal` prints negative values), a
/// character, byte, string, byte string or C string literal, raw or not,
/// with an optional suffix.
pub fn is_one_literal(text: &str) -> bool {
    let b = text.as_bytes();
    match b.first() {
        None => false,
        Some(b'-') => b.len() > 1 && b[1].is_ascii_digit() && is_number(&b[1..]),
        Some(c) if c.is_ascii_digit() => is_number(b),
        Some(_) => is_quoted(b),
    }
}

/// What a quoted literal's body may hold.
#[derive(Clone, Copy)]
enum Quoted {
    /// `"..."` and `'...'`: any character, escapes up to `\x7f` and `\u{..}`.
    Text,
    /// `b"..."` and `b'...'`: ASCII only, `\x` escapes to `\xff`, no `\u`.
    Bytes,
    /// `c"..."`: any character but NUL, `\x` and `\u` escapes but no `\0`.
    CText,
}

fn is_quoted(b: &[u8]) -> bool {
    let (kind, rest) = match b {
        [b'b', b'r', rest @ ..] => return is_raw_string(rest, Quoted::Bytes),
        [b'c', b'r', rest @ ..] => return is_raw_string(rest, Quoted::CText),
        [b'r', rest @ ..] => return is_raw_string(rest, Quoted::Text),
        [b'b', rest @ ..] => (Quoted::Bytes, rest),
        [b'c', rest @ ..] => (Quoted::CText, rest),
        _ => (Quoted::Text, b),
    };
    match rest.first() {
        Some(b'"') => match string_end(&rest[1..], kind) {
            Some(end) => is_suffix(&rest[1 + end..]),
            None => false,
        },
        Some(b'\'') if !matches!(kind, Quoted::CText) => match char_end(&rest[1..], kind) {
            Some(end) => is_suffix(&rest[1 + end..]),
            None => false,
        },
        _ => false,
    }
}

/// The body of a `"..."` literal: the index just past its closing quote,
/// or `None` when it is unterminated or holds what the lexer refuses.
fn string_end(body: &[u8], kind: Quoted) -> Option<usize> {
    let mut i = 0;
    while i < body.len() {
        match body[i] {
            b'"' => return Some(i + 1),
            b'\\' if i + 1 < body.len() && body[i + 1] == b'\n' => i += 2,
            b'\\' => i += escape_len(&body[i..], kind)?,
            c if plain_char_allowed(c, kind) => i += 1,
            _ => return None,
        }
    }
    None
}

/// The body of a `'...'` literal: exactly one character or escape, then the
/// closing quote; the index just past it.
fn char_end(body: &[u8], kind: Quoted) -> Option<usize> {
    let len = match body.first()? {
        b'\\' => escape_len(body, kind)?,
        b'\'' | b'\n' | b'\t' => return None,
        c if c.is_ascii() => {
            if !plain_char_allowed(*c, kind) {
                return None;
            }
            1
        }
        c => {
            if matches!(kind, Quoted::Bytes) {
                return None;
            }
            utf8_len(*c)?
        }
    };
    if matches!(body.get(len), Some(b'\'')) {
        Some(len + 1)
    } else {
        None
    }
}

/// Whether a byte that is not a quote or a backslash may stand unescaped in
/// a body of `kind` (bytes of a non-ASCII character count one by one; the
/// text is UTF-8 already). A carriage return alone is an error.
fn plain_char_allowed(c: u8, kind: Quoted) -> bool {
    match c {
        b'\r' => false,
        0 => !matches!(kind, Quoted::CText),
        c if !c.is_ascii() => !matches!(kind, Quoted::Bytes),
        _ => true,
    }
}

/// The length of the escape at the start of `s` (which starts with `\`),
/// or `None` for one the lexer refuses in a body of `kind`.
fn escape_len(s: &[u8], kind: Quoted) -> Option<usize> {
    match s.get(1)? {
        b'n' | b'r' | b't' | b'\\' | b'\'' | b'"' => Some(2),
        b'0' if !matches!(kind, Quoted::CText) => Some(2),
        b'x' if s.len() >= 4 => {
            let (hi, lo) = (s[2], s[3]);
            let in_range = !matches!(kind, Quoted::Text) || is_octal(hi);
            if is_hex(hi) && is_hex(lo) && in_range {
                Some(4)
            } else {
                None
            }
        }
        b'u' if !matches!(kind, Quoted::Bytes) => unicode_escape_len(s),
        _ => None,
    }
}

/// `\u{...}`: one to six hex digits (underscores after the first) naming a
/// character other than NUL in a C string.
fn unicode_escape_len(s: &[u8]) -> Option<usize> {
    if !matches!(s.get(2), Some(b'{')) {
        return None;
    }
    let mut value: u32 = 0;
    let mut digits = 0;
    let mut i = 3;
    loop {
        if i == s.len() {
            return None;
        }
        let c = s[i];
        i += 1;
        match c {
            b'}' => break,
            b'_' if digits > 0 => {}
            c if is_hex(c) && digits < 6 => {
                value = value * 16 + hex_value(c);
                digits += 1;
            }
            _ => return None,
        }
    }
    if digits > 0 && is_scalar_value(value) {
        Some(i)
    } else {
        None
    }
}

/// Whether `value` names a character: at most U+10FFFF and not a surrogate.
fn is_scalar_value(value: u32) -> bool {
    matches!(value, 0..=0xD7FF | 0xE000..=0x10_FFFF)
}

/// The value of a hex digit (`is_hex` holds for it).
fn hex_value(c: u8) -> u32 {
    let value = match c {
        b'0'..=b'9' => c - b'0',
        b'a'..=b'f' => c - b'a' + 10,
        _ => c - b'A' + 10,
    };
    u32::from(value)
}

/// The length of the UTF-8 sequence that `lead` starts.
fn utf8_len(lead: u8) -> Option<usize> {
    match lead {
        0xC0..=0xDF => Some(2),
        0xE0..=0xEF => Some(3),
        0xF0..=0xF7 => Some(4),
        _ => None,
    }
}

/// A raw string after its `r`: up to 255 `#`, a quote, a body free of
/// carriage returns, the quote and as many `#`, then a suffix.
fn is_raw_string(s: &[u8], kind: Quoted) -> bool {
    let mut hashes = 0;
    while hashes < s.len() && s[hashes] == b'#' {
        hashes += 1;
    }
    if hashes > 255 || !matches!(s.get(hashes), Some(b'"')) {
        return false;
    }
    let mut i = hashes + 1;
    while i < s.len() {
        let c = s[i];
        if c == b'"' && closes_raw(&s[i + 1..], hashes) {
            return is_suffix(&s[i + 1 + hashes..]);
        }
        if !plain_char_allowed(c, kind) {
            return false;
        }
        i += 1;
    }
    false
}

fn closes_raw(after_quote: &[u8], hashes: usize) -> bool {
    if after_quote.len() < hashes {
        return false;
    }
    let mut i = 0;
    while i < hashes {
        if after_quote[i] != b'#' {
            return false;
        }
        i += 1;
    }
    true
}

/// A literal's suffix: nothing, or an ASCII identifier.
fn is_suffix(s: &[u8]) -> bool {
    match s.first() {
        None => true,
        Some(c) if c.is_ascii_alphabetic() || *c == b'_' => {
            s.len() == digits_end(s, is_suffix_char)
        }
        Some(_) => false,
    }
}

/// A number starting with a digit: an integer in any base, or a decimal
/// float, then a suffix.
fn is_number(b: &[u8]) -> bool {
    let (digit, rest): (fn(u8) -> bool, &[u8]) = match b {
        [b'0', b'x', rest @ ..] => (is_hex, rest),
        [b'0', b'o', rest @ ..] => (is_octal, rest),
        [b'0', b'b', rest @ ..] => (is_binary, rest),
        _ => return is_decimal(b),
    };
    let end = digits_end(rest, digit);
    // A decimal digit right after them is one the base does not have.
    let foreign_digit = end < rest.len() && rest[end].is_ascii_digit();
    has_digit(&rest[..end]) && !foreign_digit && is_suffix(&rest[end..])
}

/// `1`, `1_000`, `1.5`, `1.`, `1e9`, `1.5E-3`, then a suffix.
fn is_decimal(b: &[u8]) -> bool {
    let mut i = digits_end(b, is_decimal_digit);
    if matches!(b.get(i), Some(b'.')) {
        i += 1;
        if i == b.len() {
            return true;
        }
        if !b[i].is_ascii_digit() {
            return false;
        }
        i += digits_end(&b[i..], is_decimal_digit);
    }
    if matches!(b.get(i), Some(b'e' | b'E')) {
        i += 1;
        if matches!(b.get(i), Some(b'+' | b'-')) {
            i += 1;
        }
        let end = i + digits_end(&b[i..], is_decimal_digit);
        if !has_digit(&b[i..end]) {
            return false;
        }
        i = end;
    }
    is_suffix(&b[i..])
}

/// Where the run of digits (and `_`) at the start of `s` ends.
fn digits_end(s: &[u8], digit: fn(u8) -> bool) -> usize {
    let mut i = 0;
    while i < s.len() && (digit(s[i]) || s[i] == b'_') {
        i += 1;
    }
    i
}

/// Whether a run of digits and `_` holds a digit.
fn has_digit(run: &[u8]) -> bool {
    let mut i = 0;
    while i < run.len() {
        if run[i] != b'_' {
            return true;
        }
        i += 1;
    }
    false
}

// The digits of each base, and the letters and digits of a suffix (which
// `digits_end` takes with `_`), as plain functions for `digits_end`.

fn is_decimal_digit(c: u8) -> bool {
    c.is_ascii_digit()
}

fn is_hex(c: u8) -> bool {
    c.is_ascii_hexdigit()
}

fn is_octal(c: u8) -> bool {
    matches!(c, b'0'..=b'7')
}

fn is_binary(c: u8) -> bool {
    matches!(c, b'0' | b'1')
}

fn is_suffix_char(c: u8) -> bool {
    c.is_ascii_alphanumeric()
}

#[cfg(test)]
mod tests {
    use super::{is_ident_shape, is_one_literal};

    #[test]
    fn literals_the_compiler_prints_are_one_literal() {
        let cases = [
            "0",
            "1_000u64",
            "-7",
            "-1.5f32",
            "0xffu8",
            "0x1F32",
            "0o17",
            "0b1010_i8",
            "1.",
            "1.5",
            "2.5e10",
            "1E-3_f64",
            "1e+9",
            "'a'",
            "'\\''",
            "'\"'",
            "'\\u{1F600}'",
            "'\u{e9}'",
            "'\u{1F600}'",
            "b'\\xff'",
            "b'\"'",
            "\"\"",
            "\"a \\\"quoted\\\" word\\n\"",
            "\"line\\\n    continued\"",
            "\"tab\there\"",
            "\"\u{e9}t\u{e9}\"",
            "\"x\"suffix",
            "b\"\\x00\\xff\"",
            "c\"text\\u{e9}\"",
            "r\"raw \\ \"",
            "r#\"a \"quote\" inside\"#",
            "r##\"\"#\"##",
            "br#\"bytes\"#",
            "cr\"c\"",
            "r\" a doc comment\"",
            "r\"ends in a backslash \\\"",
            "1e_5",
            "'\\u{1_F600}'",
            "\"\\u{200b}\"",
            "\"\\u{10FFFF}\\u{D7FF}\\u{E000}\"",
            "\"\\u{aB_cD}\\u{Fe}\"",
            "b'\\x7F'",
            "\"\\x7f\\x0A\"",
        ];
        for text in cases {
            assert!(is_one_literal(text), "{text:?} refused");
        }
    }

    #[test]
    fn broken_or_several_tokens_are_not_one_literal() {
        let cases = [
            "",
            "\"abc",
            "/*",
            "r#\"",
            "r#\"abc\"",
            "'",
            "'ab'",
            "''",
            "'\\'",
            "\"a\" \"b\"",
            "\"a\"/*",
            "\"a\\q\"",
            "\"\\x80\"",
            "\"cr\r\"",
            "b\"\u{e9}\"",
            "b\"\\u{e9}\"",
            "c\"\\0\"",
            "c'x'",
            "r#x",
            "1/*",
            "1 2",
            "1.foo",
            "1..2",
            "1e",
            "1e+",
            "0x",
            "0b12",
            "0o8",
            "-",
            "-\"a\"",
            "--1",
            "\"\\u{110000}\"",
            "\"\\u{}\"",
            "\"\\u{1234567}\"",
            "'\\u{D800}'",
            "\"\\u{DFFF}\"",
            "\"\\u{g}\"",
            "\"\\u{12\"",
            "r#\"a\"",
            "0x_",
            "x",
            "true",
        ];
        for text in cases {
            assert!(!is_one_literal(text), "{text:?} accepted");
        }
    }

    #[test]
    fn identifier_shapes() {
        let cases: [(&[u8], bool, bool, bool); 14] = [
            (b"name", false, false, true),
            (b"_x1", false, false, true),
            (b"$crate", false, false, true),
            (b"$crate", true, false, false),
            (b"1x", false, false, false),
            (b"", false, false, false),
            (b"a b", false, false, false),
            (b"match", true, false, true),
            (b"self", true, false, false),
            (b"_", true, false, false),
            ("gr\u{fc}\u{df}e".as_bytes(), false, false, false),
            ("gr\u{fc}\u{df}e".as_bytes(), true, true, true),
            ("\u{e9}\"".as_bytes(), false, true, false),
            ("\u{e9}/*".as_bytes(), false, true, false),
        ];
        for (text, raw, non_ascii, want) in cases {
            assert_eq!(
                is_ident_shape(text, raw, non_ascii),
                want,
                "{:?} raw {raw} non-ASCII {non_ascii}",
                String::from_utf8_lossy(text)
            );
        }
    }
}
