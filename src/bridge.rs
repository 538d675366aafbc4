//! Moves token streams across the C boundary and back.
//!
//! Both streams are flattened into the wire format of `src/core/ffi/wire.h`:
//! a u32 token count, then tokens (kind byte, fields, little-endian u32s),
//! a group being an Open token, its contents and a Close token. Every token
//! tree also gets an entry in the table of the call, the arguments first,
//! then the item; the wire carries the entry's index. The core answers with
//! a buffer in the same format whose spans are handles: a two-bit tag over a
//! 30-bit table index. It may also answer with a Copy token: the input tree
//! of that table entry, unchanged, which is handed back as it came (a whole
//! group at once) instead of being rebuilt token by token.
//!
//! Token trees nest arbitrarily deep, so both directions walk them with an
//! explicit stack. Nothing here may panic except `fail`, which reports a
//! failure of the core the way a macro must: by panicking with the message.
//!
//! This code runs unoptimised in a user's dev build, where every closure,
//! iterator adapter and `?` is a real call, so the per-token paths are plain
//! loops, matches and indexing behind explicit bounds checks.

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
const KIND_COPY: u8 = 5;

const TAG_SHIFT: u32 = 30;
const INDEX_MASK: u32 = (1 << TAG_SHIFT) - 1;
const TAG_INPUT: u32 = 0;
const TAG_CALL_SITE: u32 = 1;
const TAG_MIXED_SITE: u32 = 2;

/// The smallest encoded token (Copy: kind, index).
const MIN_TOKEN_SIZE: usize = 5;

/// What the call knows of its input trees, by table index: the span of each
/// and the tree itself.
struct Table {
    spans: Vec<Span>,
    trees: Vec<TokenTree>,
}

/// Runs the core on one attribute call and rebuilds its output.
pub fn expand(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut table = Table {
        spans: Vec::new(),
        trees: Vec::new(),
    };
    let args_wire = match encode_stream(args, &mut table) {
        Ok(bytes) => bytes,
        Err(message) => fail(&message),
    };
    let item_wire = match encode_stream(item, &mut table) {
        Ok(bytes) => bytes,
        Err(message) => fail(&message),
    };
    // `encode_stream` keeps every index within INDEX_MASK.
    let span_count = table.spans.len() as u32;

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
            // A plain reference coerces to the pointer (`&raw mut` would
            // need Rust 1.82 for the same thing).
            &mut raw,
        )
    };
    let answer = CoreBuf(raw);
    let result = match status {
        STATUS_OK => decode_stream(answer.bytes(), &table),
        STATUS_FAILED => Err(failure_message(answer.bytes())),
        other => Err(format!(
            "quorvel: the core returned the unknown status {other}"
        )),
    };
    // Free the core's buffer before a failure panics.
    drop(answer);
    match result {
        Ok(stream) => stream,
        Err(message) => fail(&message),
    }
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

/// Builds one wire buffer; the token count is patched in at the end. Each
/// token's fixed part is written with one `extend_from_slice`.
struct Writer {
    bytes: Vec<u8>,
    count: usize,
}

impl Writer {
    fn new() -> Self {
        let mut bytes = Vec::with_capacity(4096);
        bytes.extend_from_slice(&[0, 0, 0, 0]);
        Writer { bytes, count: 0 }
    }

    fn text_len(text: &[u8]) -> Result<[u8; 4], String> {
        if text.len() > u32::MAX as usize {
            return Err("quorvel: token text too long for the wire format".to_string());
        }
        Ok((text.len() as u32).to_le_bytes())
    }

    fn ident(&mut self, raw: u8, index: u32, name: &[u8]) -> Result<(), String> {
        let s = index.to_le_bytes();
        let n = Self::text_len(name)?;
        let head = [
            KIND_IDENT, raw, s[0], s[1], s[2], s[3], n[0], n[1], n[2], n[3],
        ];
        self.bytes.extend_from_slice(&head);
        self.bytes.extend_from_slice(name);
        self.count += 1;
        Ok(())
    }

    fn punct(&mut self, ch: u8, joint: u8, index: u32) {
        let s = index.to_le_bytes();
        self.bytes
            .extend_from_slice(&[KIND_PUNCT, ch, joint, s[0], s[1], s[2], s[3]]);
        self.count += 1;
    }

    fn literal(&mut self, index: u32, text: &[u8]) -> Result<(), String> {
        let s = index.to_le_bytes();
        let n = Self::text_len(text)?;
        let head = [KIND_LITERAL, s[0], s[1], s[2], s[3], n[0], n[1], n[2], n[3]];
        self.bytes.extend_from_slice(&head);
        self.bytes.extend_from_slice(text);
        self.count += 1;
        Ok(())
    }

    fn delimiter(&mut self, kind: u8, code: u8, index: u32) {
        let s = index.to_le_bytes();
        self.bytes
            .extend_from_slice(&[kind, code, s[0], s[1], s[2], s[3]]);
        self.count += 1;
    }

    fn finish(mut self) -> Result<Vec<u8>, String> {
        if self.count > u32::MAX as usize || self.bytes.len() < 4 {
            return Err("quorvel: too many tokens for the wire format".to_string());
        }
        let c = (self.count as u32).to_le_bytes();
        self.bytes[0] = c[0];
        self.bytes[1] = c[1];
        self.bytes[2] = c[2];
        self.bytes[3] = c[3];
        Ok(self.bytes)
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

/// A group being written: the rest of its trees, and what its Close needs.
struct OpenGroup {
    rest: IntoIter,
    code: u8,
    index: u32,
}

fn encode_stream(stream: TokenStream, table: &mut Table) -> Result<Vec<u8>, String> {
    let mut out = Writer::new();
    let mut top = stream.into_iter();
    let mut open: Vec<OpenGroup> = Vec::new();
    loop {
        let Some(tree) = top.next() else {
            let Some(group) = open.pop() else { break };
            out.delimiter(KIND_CLOSE, group.code, group.index);
            top = group.rest;
            continue;
        };
        if table.spans.len() > INDEX_MASK as usize {
            return Err("quorvel: input has more tokens than a span handle can index".to_string());
        }
        let index = table.spans.len() as u32;
        match &tree {
            TokenTree::Group(group) => {
                let code = delimiter_code(group.delimiter());
                out.delimiter(KIND_OPEN, code, index);
                table.spans.push(group.span());
                let inner = group.stream().into_iter();
                let rest = std::mem::replace(&mut top, inner);
                open.push(OpenGroup { rest, code, index });
            }
            TokenTree::Ident(ident) => {
                table.spans.push(ident.span());
                let text = ident.to_string();
                match text.strip_prefix("r#") {
                    Some(name) => out.ident(1, index, name.as_bytes())?,
                    None => out.ident(0, index, text.as_bytes())?,
                }
            }
            TokenTree::Punct(punct) => {
                table.spans.push(punct.span());
                let ch = punct.as_char();
                if !ch.is_ascii() {
                    return Err("quorvel: non-ASCII punctuation in the input".to_string());
                }
                let joint = matches!(punct.spacing(), Spacing::Joint);
                out.punct(ch as u8, joint as u8, index);
            }
            TokenTree::Literal(literal) => {
                table.spans.push(literal.span());
                let text = literal.to_string();
                out.literal(index, text.as_bytes())?;
            }
        }
        table.trees.push(tree);
    }
    out.finish()
}

// ---- The wire to Rust tokens ---------------------------------------------

/// Reader over the core's answer: every read checks the length first and
/// reports `None` at the end of the buffer.
struct Reader<'a> {
    bytes: &'a [u8],
    pos: usize,
}

impl<'a> Reader<'a> {
    fn remaining(&self) -> usize {
        self.bytes.len() - self.pos
    }

    fn u8(&mut self) -> Option<u8> {
        if self.pos >= self.bytes.len() {
            return None;
        }
        let b = self.bytes[self.pos];
        self.pos += 1;
        Some(b)
    }

    fn u32(&mut self) -> Option<u32> {
        if self.remaining() < 4 {
            return None;
        }
        let p = self.pos;
        let b = self.bytes;
        let value = b[p] as u32
            | (b[p + 1] as u32) << 8
            | (b[p + 2] as u32) << 16
            | (b[p + 3] as u32) << 24;
        self.pos += 4;
        Some(value)
    }

    /// A u32 length and that many bytes.
    // `let ... else` rather than `?`, which is a call of its own in an
    // unoptimised build (see the top of this file).
    #[allow(clippy::question_mark)]
    fn text(&mut self) -> Option<&'a [u8]> {
        let Some(len) = self.u32() else { return None };
        let len = len as usize;
        if self.remaining() < len {
            return None;
        }
        let start = self.pos;
        self.pos += len;
        Some(&self.bytes[start..start + len])
    }
}

fn malformed(what: &str, offset: usize) -> String {
    format!("quorvel: malformed output from the core: {what} at byte {offset}")
}

fn truncated(offset: usize) -> String {
    malformed("truncated buffer", offset)
}

/// The spans the tokens of a call refer to. The call and mixed sites are
/// fetched from the compiler once, when first needed (asking outside a macro
/// call would panic, and the unit tests decode outside one).
struct Spans<'t> {
    table: &'t [Span],
    call_site: Option<Span>,
    mixed_site: Option<Span>,
}

impl Spans<'_> {
    fn call_site(&mut self) -> Span {
        match self.call_site {
            Some(span) => span,
            None => {
                let span = Span::call_site();
                self.call_site = Some(span);
                span
            }
        }
    }

    fn mixed_site(&mut self) -> Span {
        match self.mixed_site {
            Some(span) => span,
            None => {
                let span = Span::mixed_site();
                self.mixed_site = Some(span);
                span
            }
        }
    }

    /// The span a handle stands for, or `None` for an index past the table.
    fn resolve(&mut self, handle: u32) -> Option<Span> {
        let index = (handle & INDEX_MASK) as usize;
        match handle >> TAG_SHIFT {
            TAG_INPUT => {
                if index < self.table.len() {
                    Some(self.table[index])
                } else {
                    None
                }
            }
            TAG_CALL_SITE => Some(self.call_site()),
            TAG_MIXED_SITE => Some(self.mixed_site()),
            _ => {
                if index < self.table.len() {
                    let mixed = self.mixed_site();
                    Some(self.table[index].resolved_at(mixed))
                } else {
                    None
                }
            }
        }
    }
}

/// A group being rebuilt: its delimiter, span and the trees read so far.
struct Frame {
    code: u8,
    delimiter: Delimiter,
    span: Span,
    trees: Vec<TokenTree>,
}

fn decode_stream(bytes: &[u8], table: &Table) -> Result<TokenStream, String> {
    let mut input = Reader { bytes, pos: 0 };
    let Some(count) = input.u32() else {
        return Err(truncated(0));
    };
    if count as usize > input.remaining() / MIN_TOKEN_SIZE {
        return Err(malformed("token count larger than the buffer", 0));
    }
    let mut spans = Spans {
        table: &table.spans,
        call_site: None,
        mixed_site: None,
    };
    let mut root: Vec<TokenTree> = Vec::new();
    let mut open: Vec<Frame> = Vec::new();
    for _ in 0..count {
        let at = input.pos;
        let Some(kind) = input.u8() else {
            return Err(truncated(at));
        };
        let tree = match kind {
            KIND_IDENT => read_ident(&mut input, &mut spans, at)?,
            KIND_PUNCT => read_punct(&mut input, &mut spans, at)?,
            KIND_LITERAL => read_literal(&mut input, &mut spans, at)?,
            KIND_OPEN => {
                open.push(read_open(&mut input, &mut spans, at)?);
                continue;
            }
            KIND_CLOSE => read_close(&mut input, &mut open, at)?,
            KIND_COPY => read_copy(&mut input, &table.trees, at)?,
            _ => return Err(malformed("unknown token kind", at)),
        };
        match open.last_mut() {
            Some(frame) => frame.trees.push(tree),
            None => root.push(tree),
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

fn read_span(input: &mut Reader<'_>, spans: &mut Spans<'_>) -> Result<Span, String> {
    let at = input.pos;
    let Some(handle) = input.u32() else {
        return Err(truncated(at));
    };
    match spans.resolve(handle) {
        Some(span) => Ok(span),
        None => Err(malformed("span index past the table", at)),
    }
}

fn read_ident(
    input: &mut Reader<'_>,
    spans: &mut Spans<'_>,
    at: usize,
) -> Result<TokenTree, String> {
    let raw = match input.u8() {
        Some(0) => false,
        Some(1) => true,
        Some(_) => return Err(malformed("raw flag", at)),
        None => return Err(truncated(at)),
    };
    let span = read_span(input, spans)?;
    let Some(bytes) = input.text() else {
        return Err(truncated(at));
    };
    let Ok(text) = std::str::from_utf8(bytes) else {
        return Err(malformed("text is not UTF-8", at));
    };
    match make_ident(text, raw, span) {
        Some(ident) => Ok(TokenTree::Ident(ident)),
        None => Err(malformed(&format!("invalid identifier `{text}`"), at)),
    }
}

fn read_punct(
    input: &mut Reader<'_>,
    spans: &mut Spans<'_>,
    at: usize,
) -> Result<TokenTree, String> {
    let Some(ch) = input.u8() else {
        return Err(truncated(at));
    };
    let spacing = match input.u8() {
        Some(0) => Spacing::Alone,
        Some(1) => Spacing::Joint,
        Some(_) => return Err(malformed("joint flag", at)),
        None => return Err(truncated(at)),
    };
    let span = read_span(input, spans)?;
    if !is_punct_char(ch) {
        return Err(malformed("invalid punctuation character", at));
    }
    let mut punct = Punct::new(ch as char, spacing);
    punct.set_span(span);
    Ok(TokenTree::Punct(punct))
}

fn read_literal(
    input: &mut Reader<'_>,
    spans: &mut Spans<'_>,
    at: usize,
) -> Result<TokenTree, String> {
    let span = read_span(input, spans)?;
    let Some(bytes) = input.text() else {
        return Err(truncated(at));
    };
    let Ok(text) = std::str::from_utf8(bytes) else {
        return Err(malformed("text is not UTF-8", at));
    };
    let Ok(mut literal) = text.parse::<Literal>() else {
        return Err(malformed(&format!("invalid literal `{text}`"), at));
    };
    literal.set_span(span);
    Ok(TokenTree::Literal(literal))
}

fn delimiter_of(code: u8) -> Option<Delimiter> {
    match code {
        0 => Some(Delimiter::Parenthesis),
        1 => Some(Delimiter::Brace),
        2 => Some(Delimiter::Bracket),
        3 => Some(Delimiter::None),
        _ => None,
    }
}

fn read_open(input: &mut Reader<'_>, spans: &mut Spans<'_>, at: usize) -> Result<Frame, String> {
    let Some(code) = input.u8() else {
        return Err(truncated(at));
    };
    let Some(delimiter) = delimiter_of(code) else {
        return Err(malformed("unknown delimiter", at));
    };
    let span = read_span(input, spans)?;
    Ok(Frame {
        code,
        delimiter,
        span,
        trees: Vec::new(),
    })
}

/// Closes the innermost group; the group keeps the span of its Open token
/// (the Close's span handle is read past unresolved).
fn read_close(
    input: &mut Reader<'_>,
    open: &mut Vec<Frame>,
    at: usize,
) -> Result<TokenTree, String> {
    let Some(code) = input.u8() else {
        return Err(truncated(at));
    };
    if delimiter_of(code).is_none() {
        return Err(malformed("unknown delimiter", at));
    }
    if input.u32().is_none() {
        return Err(truncated(at));
    }
    let Some(frame) = open.pop() else {
        return Err(malformed("close without an open group", at));
    };
    if frame.code != code {
        return Err(malformed("close delimiter does not match its open", at));
    }
    let mut group = Group::new(frame.delimiter, frame.trees.into_iter().collect());
    group.set_span(frame.span);
    Ok(TokenTree::Group(group))
}

/// An input tree handed back unchanged (a clone: the same tree may stand in
/// several places of the output, and a group's clone is one handle).
fn read_copy(input: &mut Reader<'_>, trees: &[TokenTree], at: usize) -> Result<TokenTree, String> {
    let Some(index) = input.u32() else {
        return Err(truncated(at));
    };
    let index = index as usize;
    if index >= trees.len() {
        return Err(malformed("copy index past the table", at));
    }
    Ok(trees[index].clone())
}

/// The characters `Punct::new` accepts.
fn is_punct_char(ch: u8) -> bool {
    matches!(
        ch,
        b'=' | b'<'
            | b'>'
            | b'!'
            | b'~'
            | b'+'
            | b'-'
            | b'*'
            | b'/'
            | b'%'
            | b'^'
            | b'&'
            | b'|'
            | b'@'
            | b'.'
            | b','
            | b';'
            | b':'
            | b'#'
            | b'$'
            | b'?'
            | b'\''
    )
}

/// An identifier, or `None` where `Ident::new` would panic.
fn make_ident(text: &str, raw: bool, span: Span) -> Option<Ident> {
    let bytes = text.as_bytes();
    if !is_ascii(bytes) {
        return parse_ident(text, raw, span);
    }
    if !is_ascii_ident(bytes) || (raw && !can_be_raw(text)) {
        return None;
    }
    Some(if raw {
        Ident::new_raw(text, span)
    } else {
        Ident::new(text, span)
    })
}

fn is_ascii(bytes: &[u8]) -> bool {
    let mut i = 0;
    while i < bytes.len() {
        if bytes[i] >= 0x80 {
            return false;
        }
        i += 1;
    }
    true
}

/// A plain ASCII identifier, or `$crate` (which `macro_rules!` output hands
/// to attribute macros and `Ident::new` accepts).
fn is_ascii_ident(bytes: &[u8]) -> bool {
    if bytes == b"$crate" {
        return true;
    }
    if bytes.is_empty() || bytes[0].is_ascii_digit() {
        return false;
    }
    let mut i = 0;
    while i < bytes.len() {
        let c = bytes[i];
        if !(c == b'_' || c.is_ascii_alphanumeric()) {
            return false;
        }
        i += 1;
    }
    true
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
    use super::{decode_stream, Table};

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
            (
                "copy index past the table",
                &[1, 0, 0, 0, 5, 3, 0, 0, 0],
                "copy index",
            ),
            ("copy cut short", &[1, 0, 0, 0, 5, 3, 0, 0], "token count"),
        ];
        for (name, bytes, part) in cases {
            let table = Table {
                spans: Vec::new(),
                trees: Vec::new(),
            };
            match decode_stream(bytes, &table) {
                Ok(_) => panic!("{name}: accepted"),
                Err(message) => assert!(message.contains(part), "{name}: {message}"),
            }
        }
    }
}
