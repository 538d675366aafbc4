//! Moves token streams across the C boundary and back.
//!
//! Both streams are flattened into the wire format of `src/core/ffi/wire.h`:
//! a u32 token count, then tokens (kind byte, fields, little-endian u32s),
//! a group being an Open token, its contents and a Close token. Every token
//! tree also gets an entry in the span table, the arguments first, then the
//! item; the wire carries the entry's index. The core answers with a buffer
//! in the same format whose spans are handles: a two-bit tag over a 30-bit
//! table index.
//!
//! Token trees nest arbitrarily deep, so both directions walk them with an
//! explicit stack. Nothing here may panic except `fail`, which reports a
//! failure of the core the way a macro must: by panicking with the message.

use proc_macro::token_stream::IntoIter;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

#[repr(C)]
#[derive(Clone, Copy)]
struct QuorvelBuf {
    data: *mut u8,
    len: usize,
}

extern "C" {
    fn quorvel_expand(
        args: *const u8,
        args_len: usize,
        item: *const u8,
        item_len: usize,
        span_count: u32,
        out: *mut QuorvelBuf,
    ) -> i32;
    fn quorvel_free(buf: QuorvelBuf);
}

const STATUS_OK: i32 = 0;
const STATUS_FAILED: i32 = 1;

const KIND_IDENT: u8 = 0;
const KIND_PUNCT: u8 = 1;
const KIND_LITERAL: u8 = 2;
const KIND_OPEN: u8 = 3;
const KIND_CLOSE: u8 = 4;

const TAG_SHIFT: u32 = 30;
const INDEX_MASK: u32 = (1 << TAG_SHIFT) - 1;
const TAG_INPUT: u32 = 0;
const TAG_CALL_SITE: u32 = 1;
const TAG_MIXED_SITE: u32 = 2;
const TAG_INPUT_AT_MIXED: u32 = 3;

/// The smallest encoded token (Close: kind, delimiter, span).
const MIN_TOKEN_SIZE: usize = 6;

/// Runs the core on one attribute call and rebuilds its output.
pub fn expand(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut spans = Vec::new();
    let args_wire = encode_stream(args, &mut spans).unwrap_or_else(|m| fail(&m));
    let item_wire = encode_stream(item, &mut spans).unwrap_or_else(|m| fail(&m));
    let span_count = u32::try_from(spans.len())
        .ok()
        .filter(|&n| n <= INDEX_MASK + 1)
        .unwrap_or_else(|| fail("quorvel: input has more tokens than a span handle can index"));

    let mut raw = QuorvelBuf {
        data: std::ptr::null_mut(),
        len: 0,
    };
    // SAFETY: both input buffers are live for the call and their lengths are
    // theirs; `raw` is a valid place for the core to write its answer. The
    // core never unwinds across the boundary.
    let status = unsafe {
        quorvel_expand(
            args_wire.as_ptr(),
            args_wire.len(),
            item_wire.as_ptr(),
            item_wire.len(),
            span_count,
            &raw mut raw,
        )
    };
    let answer = CoreBuf(raw);
    let result = match status {
        STATUS_OK => decode_stream(answer.bytes(), &spans),
        STATUS_FAILED => Err(failure_message(answer.bytes())),
        other => Err(format!(
            "quorvel: the core returned the unknown status {other}"
        )),
    };
    // Free the core's buffer before a failure panics.
    drop(answer);
    result.unwrap_or_else(|m| fail(&m))
}

/// The one deliberate panic: a proc macro reports its own failure by panicking.
fn fail(message: &str) -> ! {
    panic!("{message}")
}

fn failure_message(bytes: &[u8]) -> String {
    if bytes.is_empty() {
        "quorvel: the core failed without a message".to_string()
    } else {
        String::from_utf8_lossy(bytes).into_owned()
    }
}

/// A buffer returned by the core; freed by the core's allocator on drop.
struct CoreBuf(QuorvelBuf);

impl CoreBuf {
    fn bytes(&self) -> &[u8] {
        if self.0.data.is_null() || self.0.len == 0 {
            return &[];
        }
        // SAFETY: the core hands out `len` initialised bytes at `data`, owned
        // by this value until it is dropped.
        unsafe { std::slice::from_raw_parts(self.0.data, self.0.len) }
    }
}

impl Drop for CoreBuf {
    fn drop(&mut self) {
        // SAFETY: the buffer came from `quorvel_expand` and is freed once.
        unsafe { quorvel_free(self.0) }
    }
}

// ---- Rust tokens to the wire ---------------------------------------------

/// Builds one wire buffer; the token count is patched in at the end.
struct Writer {
    bytes: Vec<u8>,
    count: u32,
}

impl Writer {
    fn new() -> Self {
        Writer {
            bytes: vec![0; 4],
            count: 0,
        }
    }

    fn start_token(&mut self, kind: u8) -> Result<(), String> {
        self.count = self
            .count
            .checked_add(1)
            .ok_or_else(|| "quorvel: too many tokens for the wire format".to_string())?;
        self.bytes.push(kind);
        Ok(())
    }

    fn u32(&mut self, value: u32) {
        self.bytes.extend_from_slice(&value.to_le_bytes());
    }

    fn text(&mut self, text: &str) -> Result<(), String> {
        let len = u32::try_from(text.len())
            .map_err(|_| "quorvel: token text too long for the wire format".to_string())?;
        self.u32(len);
        self.bytes.extend_from_slice(text.as_bytes());
        Ok(())
    }

    fn ident(&mut self, ident: &Ident, span: u32) -> Result<(), String> {
        let text = ident.to_string();
        let (raw, name) = match text.strip_prefix("r#") {
            Some(name) => (1, name),
            None => (0, text.as_str()),
        };
        self.start_token(KIND_IDENT)?;
        self.bytes.push(raw);
        self.u32(span);
        self.text(name)
    }

    fn punct(&mut self, punct: &Punct, span: u32) -> Result<(), String> {
        let ch = u8::try_from(punct.as_char())
            .map_err(|_| "quorvel: non-ASCII punctuation in the input".to_string())?;
        self.start_token(KIND_PUNCT)?;
        self.bytes.push(ch);
        self.bytes.push(u8::from(punct.spacing() == Spacing::Joint));
        self.u32(span);
        Ok(())
    }

    fn literal(&mut self, literal: &Literal, span: u32) -> Result<(), String> {
        self.start_token(KIND_LITERAL)?;
        self.u32(span);
        self.text(&literal.to_string())
    }

    fn delimiter(&mut self, kind: u8, delimiter: Delimiter, span: u32) -> Result<(), String> {
        self.start_token(kind)?;
        self.bytes.push(delimiter_code(delimiter));
        self.u32(span);
        Ok(())
    }

    fn finish(mut self) -> Vec<u8> {
        self.bytes[..4].copy_from_slice(&self.count.to_le_bytes());
        self.bytes
    }
}

fn delimiter_code(delimiter: Delimiter) -> u8 {
    match delimiter {
        Delimiter::Parenthesis => 0,
        Delimiter::Brace => 1,
        Delimiter::Bracket => 2,
        Delimiter::None => 3,
    }
}

/// Appends `span` to the table and returns its index.
fn push_span(spans: &mut Vec<Span>, span: Span) -> Result<u32, String> {
    let index = u32::try_from(spans.len())
        .ok()
        .filter(|&i| i <= INDEX_MASK)
        .ok_or_else(|| "quorvel: input has more tokens than a span handle can index".to_string())?;
    spans.push(span);
    Ok(index)
}

/// A group being written: the rest of its trees, and what its Close needs.
struct OpenGroup {
    rest: IntoIter,
    delimiter: Delimiter,
    span: u32,
}

fn encode_stream(stream: TokenStream, spans: &mut Vec<Span>) -> Result<Vec<u8>, String> {
    let mut out = Writer::new();
    let mut top = stream.into_iter();
    let mut open: Vec<OpenGroup> = Vec::new();
    loop {
        let Some(tree) = top.next() else {
            let Some(group) = open.pop() else { break };
            out.delimiter(KIND_CLOSE, group.delimiter, group.span)?;
            top = group.rest;
            continue;
        };
        let span = push_span(spans, tree.span())?;
        match tree {
            TokenTree::Group(group) => {
                out.delimiter(KIND_OPEN, group.delimiter(), span)?;
                let inner = group.stream().into_iter();
                open.push(OpenGroup {
                    rest: std::mem::replace(&mut top, inner),
                    delimiter: group.delimiter(),
                    span,
                });
            }
            TokenTree::Ident(ident) => out.ident(&ident, span)?,
            TokenTree::Punct(punct) => out.punct(&punct, span)?,
            TokenTree::Literal(literal) => out.literal(&literal, span)?,
        }
    }
    Ok(out.finish())
}

// ---- The wire to Rust tokens ---------------------------------------------

/// Bounds-checked reader over the core's answer.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn take(&mut self, n: usize) -> Result<&'a [u8], String> {
        let end = self.pos.checked_add(n).filter(|&e| e <= self.bytes.len());
        let slice = end.and_then(|e| self.bytes.get(self.pos..e));
        let slice = slice.ok_or_else(|| malformed("truncated buffer", self.pos))?;
        self.pos += n;
        Ok(slice)
    }

    fn array<const N: usize>(&mut self) -> Result<[u8; N], String> {
        let at = self.pos;
        self.take(N)?
            .try_into()
            .map_err(|_| malformed("truncated buffer", at))
    }

    fn u8(&mut self) -> Result<u8, String> {
        self.array::<1>().map(u8::from_le_bytes)
    }

    fn u32(&mut self) -> Result<u32, String> {
        self.array::<4>().map(u32::from_le_bytes)
    }

    fn text(&mut self) -> Result<&'a str, String> {
        let at = self.pos;
        let len = self.u32()?;
        let len = usize::try_from(len).map_err(|_| malformed("text length", at))?;
        let bytes = self.take(len)?;
        std::str::from_utf8(bytes).map_err(|_| malformed("text is not UTF-8", at))
    }

    fn remaining(&self) -> usize {
        self.bytes.len().saturating_sub(self.pos)
    }
}

fn malformed(what: &str, offset: usize) -> String {
    format!("quorvel: malformed output from the core: {what} at byte {offset}")
}

/// A group being rebuilt: its delimiter, span and the trees read so far.
struct Frame {
    code: u8,
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

fn decode_stream(bytes: &[u8], spans: &[Span]) -> Result<TokenStream, String> {
    let mut input = Reader { bytes, pos: 0 };
    let count = input.u32()?;
    let fits = usize::try_from(count).is_ok_and(|n| n <= input.remaining() / MIN_TOKEN_SIZE);
    if !fits {
        return Err(malformed("token count larger than the buffer", 0));
    }
    let mut root: Vec<TokenTree> = Vec::new();
    let mut open: Vec<Frame> = Vec::new();
    for _ in 0..count {
        let at = input.pos;
        let kind = input.u8()?;
        let tree = match kind {
            KIND_IDENT => Some(read_ident(&mut input, spans, at)?),
            KIND_PUNCT => Some(read_punct(&mut input, spans, at)?),
            KIND_LITERAL => Some(read_literal(&mut input, spans, at)?),
            KIND_OPEN => {
                open.push(read_open(&mut input, spans, at)?);
                None
            }
            KIND_CLOSE => Some(read_close(&mut input, spans, &mut open, at)?),
            _ => return Err(malformed("unknown token kind", at)),
        };
        if let Some(tree) = tree {
            open.last_mut()
                .map_or(&mut root, |f| &mut f.trees)
                .push(tree);
        }
    }
    if input.remaining() != 0 {
        return Err(malformed("bytes after the last token", input.pos));
    }
    if !open.is_empty() {
        return Err(malformed("group not closed", input.pos));
    }
    Ok(root.into_iter().collect())
}

fn read_span(input: &mut Reader<'_>, spans: &[Span]) -> Result<Span, String> {
    let at = input.pos;
    let handle = input.u32()?;
    let index = usize::try_from(handle & INDEX_MASK).map_err(|_| malformed("span index", at))?;
    let from_table = || {
        spans
            .get(index)
            .copied()
            .ok_or_else(|| malformed("span index past the table", at))
    };
    match handle >> TAG_SHIFT {
        TAG_INPUT => from_table(),
        TAG_CALL_SITE => Ok(Span::call_site()),
        TAG_MIXED_SITE => Ok(Span::mixed_site()),
        TAG_INPUT_AT_MIXED => from_table().map(|s| s.resolved_at(Span::mixed_site())),
        _ => Err(malformed("span tag", at)),
    }
}

fn read_ident(input: &mut Reader<'_>, spans: &[Span], at: usize) -> Result<TokenTree, String> {
    let raw = match input.u8()? {
        0 => false,
        1 => true,
        _ => return Err(malformed("raw flag", at)),
    };
    let span = read_span(input, spans)?;
    let text = input.text()?;
    make_ident(text, raw, span)
        .map(TokenTree::Ident)
        .ok_or_else(|| malformed(&format!("invalid identifier `{text}`"), at))
}

fn read_punct(input: &mut Reader<'_>, spans: &[Span], at: usize) -> Result<TokenTree, String> {
    let ch = char::from(input.u8()?);
    let spacing = match input.u8()? {
        0 => Spacing::Alone,
        1 => Spacing::Joint,
        _ => return Err(malformed("joint flag", at)),
    };
    let span = read_span(input, spans)?;
    if !is_punct_char(ch) {
        return Err(malformed("invalid punctuation character", at));
    }
    let mut punct = Punct::new(ch, spacing);
    punct.set_span(span);
    Ok(TokenTree::Punct(punct))
}

fn read_literal(input: &mut Reader<'_>, spans: &[Span], at: usize) -> Result<TokenTree, String> {
    let span = read_span(input, spans)?;
    let text = input.text()?;
    let mut literal = text
        .parse::<Literal>()
        .map_err(|_| malformed(&format!("invalid literal `{text}`"), at))?;
    literal.set_span(span);
    Ok(TokenTree::Literal(literal))
}

fn delimiter_of(code: u8, at: usize) -> Result<Delimiter, String> {
    match code {
        0 => Ok(Delimiter::Parenthesis),
        1 => Ok(Delimiter::Brace),
        2 => Ok(Delimiter::Bracket),
        3 => Ok(Delimiter::None),
        _ => Err(malformed("unknown delimiter", at)),
    }
}

fn read_open(input: &mut Reader<'_>, spans: &[Span], at: usize) -> Result<Frame, String> {
    let code = input.u8()?;
    let delimiter = delimiter_of(code, at)?;
    let span = read_span(input, spans)?;
    Ok(Frame {
        code,
        delimiter,
        span,
        trees: Vec::new(),
    })
}

/// Closes the innermost group; the group keeps the span of its Open token.
fn read_close(
    input: &mut Reader<'_>,
    spans: &[Span],
    open: &mut Vec<Frame>,
    at: usize,
) -> Result<TokenTree, String> {
    let code = input.u8()?;
    delimiter_of(code, at)?;
    read_span(input, spans)?;
    let frame = open
        .pop()
        .ok_or_else(|| malformed("close without an open group", at))?;
    if frame.code != code {
        return Err(malformed("close delimiter does not match its open", at));
    }
    let mut group = Group::new(frame.delimiter, frame.trees.into_iter().collect());
    group.set_span(frame.span);
    Ok(TokenTree::Group(group))
}

/// The characters `Punct::new` accepts.
fn is_punct_char(ch: char) -> bool {
    matches!(
        ch,
        '=' | '<'
            | '>'
            | '!'
            | '~'
            | '+'
            | '-'
            | '*'
            | '/'
            | '%'
            | '^'
            | '&'
            | '|'
            | '@'
            | '.'
            | ','
            | ';'
            | ':'
            | '#'
            | '$'
            | '?'
            | '\''
    )
}

/// An identifier, or `None` where `Ident::new` would panic.
fn make_ident(text: &str, raw: bool, span: Span) -> Option<Ident> {
    if !text.is_ascii() {
        return parse_ident(text, raw, span);
    }
    if !is_ascii_ident(text) || (raw && !can_be_raw(text)) {
        return None;
    }
    Some(if raw {
        Ident::new_raw(text, span)
    } else {
        Ident::new(text, span)
    })
}

/// A plain ASCII identifier, or `$crate` (which `macro_rules!` output hands
/// to attribute macros and `Ident::new` accepts).
fn is_ascii_ident(text: &str) -> bool {
    if text == "$crate" {
        return true;
    }
    let mut chars = text.chars();
    let starts_well = chars
        .next()
        .is_some_and(|c| c == '_' || c.is_ascii_alphabetic());
    starts_well && chars.all(|c| c == '_' || c.is_ascii_alphanumeric())
}

/// Path keywords and `_` cannot be written as raw identifiers.
fn can_be_raw(text: &str) -> bool {
    !matches!(text, "_" | "crate" | "self" | "super" | "Self" | "$crate")
}

/// Non-ASCII identifiers go through the compiler's lexer, which knows the
/// Unicode rules and reports a bad one as an error instead of panicking.
fn parse_ident(text: &str, raw: bool, span: Span) -> Option<Ident> {
    let source = if raw {
        format!("r#{text}")
    } else {
        text.to_string()
    };
    let mut trees = source.parse::<TokenStream>().ok()?.into_iter();
    match (trees.next(), trees.next()) {
        (Some(TokenTree::Ident(mut ident)), None) => {
            ident.set_span(span);
            Some(ident)
        }
        _ => None,
    }
}

#[cfg(test)]
mod tests {
    use super::decode_stream;

    /// Buffers the shim must refuse before building any token (outside a
    /// macro call no `proc_macro` value can be made, so every case fails
    /// before its first constructor).
    #[test]
    fn malformed_output_is_an_error_not_a_panic() {
        let cases: &[(&str, &[u8], &str)] = &[
            ("empty", &[], "truncated"),
            ("count without tokens", &[1, 0, 0, 0], "token count"),
            (
                "bytes after the last token",
                &[0, 0, 0, 0, 9],
                "bytes after",
            ),
            (
                "unknown kind",
                &[1, 0, 0, 0, 9, 0, 0, 0, 0, 0],
                "unknown token kind",
            ),
            (
                "unknown delimiter",
                &[1, 0, 0, 0, 3, 7, 0, 0, 0, 0],
                "unknown delimiter",
            ),
            (
                "raw flag 2",
                &[1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0],
                "raw flag",
            ),
            (
                "joint flag 2",
                &[1, 0, 0, 0, 1, b'+', 2, 0, 0, 0, 0],
                "joint flag",
            ),
            (
                "input span past the table",
                &[1, 0, 0, 0, 1, b'+', 0, 5, 0, 0, 0],
                "span index",
            ),
            (
                "mixed input span past the table",
                &[1, 0, 0, 0, 1, b'+', 0, 5, 0, 0, 0xC0],
                "span index",
            ),
            (
                "span cut short",
                &[1, 0, 0, 0, 1, b'+', 0, 5, 0, 0],
                "truncated",
            ),
        ];
        for (name, bytes, part) in cases {
            match decode_stream(bytes, &[]) {
                Ok(_) => panic!("{name}: accepted"),
                Err(message) => assert!(message.contains(part), "{name}: {message}"),
            }
        }
    }
}
