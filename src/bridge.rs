//! Moves token streams across the C boundary and back.
//!
//! The input streams are flattened into the input format of
//! `src/core/ffi/wire.h`: a u32 token count, then tokens (kind byte, fields,
//! little-endian u32s), a group being an Open token, its contents and a Close
//! token. Every token tree also gets an entry in the table of the call, the
//! arguments first, then the item; the wire carries the entry's index.
//!
//! The core answers with fixed-size records in post-order (each group after
//! its contents) and the texts after them, read where they lie: each record
//! is one tree pushed on a stack, and a Group record takes the topmost trees
//! as its stream. Spans are handles: a two-bit tag over a 30-bit table index.
//! A Copy record hands back the input tree of that table entry unchanged (a
//! whole group at once), a Repeat record a group built earlier in the same
//! answer, instead of building them again token by token; on its last use
//! the tree itself is handed over rather than a copy.
//!
//! Token trees nest arbitrarily deep, so both directions walk them without
//! recursion. Nothing here may panic except `fail`, which reports a failure
//! of the core the way a macro must: by panicking with the message. The
//! answer is trusted in nothing: every count, length, kind, index,
//! identifier and literal is checked before a `proc_macro` constructor or
//! the compiler's lexer sees it (`lexical.rs`).
//!
//! This code runs unoptimised in a user's dev build, where every closure,
//! iterator adapter and `?` is a real call and the standard library checks
//! its preconditions, so the per-token paths are plain loops, matches and
//! indexing, and the answer is read in place rather than byte by byte.
//! It is also compiled on every clean build of a user's crate, where each
//! instantiation of a generic of the standard library with one more type
//! or closure is one more function for the compiler to generate: the shim
//! keeps to few element types (the table's `Entry` also holds the kept
//! groups) and one `collect` for every stream.

use std::fmt;

use proc_macro::token_stream::IntoIter;
use proc_macro::{Delimiter, Group, Ident, Literal, Punct, Spacing, Span, TokenStream, TokenTree};

use crate::lexical::{has_raw_form, is_ident_shape, is_one_literal};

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

// Input token kinds.
const KIND_IDENT: u8 = 0;
const KIND_PUNCT: u8 = 1;
const KIND_LITERAL: u8 = 2;
const KIND_OPEN: u8 = 3;
const KIND_CLOSE: u8 = 4;

// Output record kinds and their flags.
const RECORD_IDENT: u8 = 0;
const RECORD_PUNCT: u8 = 1;
const RECORD_LITERAL: u8 = 2;
const RECORD_GROUP: u8 = 3;
const RECORD_COPY: u8 = 4;
const RECORD_REPEAT: u8 = 5;
const IDENT_RAW: u8 = 1;
const IDENT_NOT_ASCII: u8 = 2;
const PUNCT_JOINT: u8 = 1;
const GROUP_DELIMITER: u8 = 3;
const GROUP_KEPT: u8 = 4;
const LAST_USE: u8 = 1;

const TAG_SHIFT: u32 = 30;
const INDEX_MASK: u32 = (1 << TAG_SHIFT) - 1;
const TAG_INPUT: u32 = 0;
const TAG_CALL_SITE: u32 = 1;
const TAG_MIXED_SITE: u32 = 2;

/// The output's header: the record count and the length of the texts.
const HEADER_SIZE: usize = 8;

/// One output record as the core lays it out (`wire.h`): 12 bytes, integers
/// in the machine's byte order.
#[repr(C)]
#[derive(Clone, Copy)]
struct Record {
    kind: u8,
    flags: u8,
    ch: u8,
    zero: u8,
    span: u32,
    value: u32,
}

/// A tree the call holds, by index: an input tree (its span, and the tree
/// itself until a Copy hands it over for the last time), or a group of the
/// answer kept for Repeat records (until the last of them).
struct Entry {
    span: Span,
    tree: Option<TokenTree>,
}

/// The non-ASCII identifiers of a call's input: few or none in nearly every
/// item, so a small hash table of its own (FNV-1a over the bytes, open
/// addressing with linear probing in one vector, an empty string marking a
/// free slot, doubled when half full) instead of
/// `std::collections::HashSet`, whose generic table and hasher would be
/// compiled into the shim on every clean build of a user's crate.
pub(crate) struct NameSet {
    slots: Vec<String>,
    len: usize,
}

impl NameSet {
    pub(crate) fn new() -> NameSet {
        NameSet {
            slots: Vec::new(),
            len: 0,
        }
    }

    pub(crate) fn contains(&self, name: &str) -> bool {
        if self.slots.is_empty() || name.is_empty() {
            return false;
        }
        let at = self.slot_of(name);
        !self.slots[at].is_empty()
    }

    pub(crate) fn insert(&mut self, name: &str) {
        if name.is_empty() || self.contains(name) {
            return;
        }
        if (self.len + 1) * 2 > self.slots.len() {
            self.grow();
        }
        let at = self.slot_of(name);
        self.slots[at] = name.to_string();
        self.len += 1;
    }

    /// The slot that holds `name`, or else the free slot where it would go;
    /// the slot count is a power of two, not zero, and a slot is free.
    fn slot_of(&self, name: &str) -> usize {
        let mask = self.slots.len() - 1;
        let mut at = hash(name) & mask;
        loop {
            let held = &self.slots[at];
            if held.is_empty() || held == name {
                return at;
            }
            at = (at + 1) & mask;
        }
    }

    fn grow(&mut self) {
        let count = (self.slots.len() * 2).max(8);
        let mut old = std::mem::replace(&mut self.slots, Vec::with_capacity(count));
        for _ in 0..count {
            self.slots.push(String::new());
        }
        while let Some(name) = old.pop() {
            if !name.is_empty() {
                let at = self.slot_of(&name);
                self.slots[at] = name;
            }
        }
    }
}

/// FNV-1a over the bytes of `name`.
fn hash(name: &str) -> usize {
    let mut hash: u64 = 0xcbf2_9ce4_8422_2325;
    for &byte in name.as_bytes() {
        hash ^= u64::from(byte);
        hash = hash.wrapping_mul(0x0100_0000_01b3);
    }
    hash as usize
}

/// Runs the core on one attribute call and rebuilds its output.
pub fn expand(args: TokenStream, item: TokenStream) -> TokenStream {
    let mut table: Vec<Entry> = Vec::with_capacity(1024);
    let mut names = NameSet::new();
    let args_wire = match encode_stream(args, &mut table, &mut names) {
        Ok(bytes) => bytes,
        Err(message) => fail(&message),
    };
    let item_wire = match encode_stream(item, &mut table, &mut names) {
        Ok(bytes) => bytes,
        Err(message) => fail(&message),
    };
    // `encode_stream` keeps every index within INDEX_MASK.
    let span_count = table.len() as u32;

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
        STATUS_OK => decode_output(answer.bytes(), &mut table, &names),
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

/// Builds one input buffer; the token count is patched in at the end. Each
/// token's fixed part is written with one `extend_from_slice`, and texts are
/// printed into one scratch string reused for every token (no string per
/// token).
struct Writer {
    bytes: Vec<u8>,
    text: String,
    count: usize,
}

impl Writer {
    fn new() -> Self {
        let mut bytes = Vec::with_capacity(8192);
        bytes.extend_from_slice(&[0, 0, 0, 0]);
        Writer {
            bytes,
            text: String::with_capacity(64),
            count: 0,
        }
    }

    /// Prints a token into the scratch string.
    fn print(&mut self, token: &dyn fmt::Display) -> Result<(), String> {
        self.text.clear();
        if fmt::write(&mut self.text, format_args!("{token}")).is_err() {
            return Err("quorvel: a token could not be printed".to_string());
        }
        Ok(())
    }

    /// Writes an identifier; a name with non-ASCII characters also goes
    /// into `names`, the names the answer may hand back in that form.
    fn ident(&mut self, ident: &Ident, index: u32, names: &mut NameSet) -> Result<(), String> {
        self.print(ident)?;
        let printed = self.text.as_bytes();
        // A raw identifier prints as `r#name`; the wire holds `name` and the
        // raw flag. No other identifier starts with `r#`. `r#self` and the
        // other words without a raw form are errors the compiler reports
        // where it reads them, but it still hands them on (through a
        // `macro_rules!` fragment). The core takes no such token, so the
        // plain word goes over instead and the item expands under the
        // compiler's own error.
        let (name, raw) = match printed {
            [b'r', b'#', name @ ..] => (name, has_raw_form(name)),
            _ => (printed, false),
        };
        let s = index.to_le_bytes();
        self.bytes
            .extend_from_slice(&[KIND_IDENT, raw as u8, s[0], s[1], s[2], s[3]]);
        put_text(&mut self.bytes, name)?;
        self.count += 1;
        if !is_ascii(name) {
            // Printed from a `&str`, so always UTF-8.
            if let Ok(name) = std::str::from_utf8(name) {
                names.insert(name);
            }
        }
        Ok(())
    }

    fn punct(&mut self, ch: u8, joint: u8, index: u32) {
        let s = index.to_le_bytes();
        self.bytes
            .extend_from_slice(&[KIND_PUNCT, ch, joint, s[0], s[1], s[2], s[3]]);
        self.count += 1;
    }

    fn literal(&mut self, literal: &Literal, index: u32) -> Result<(), String> {
        self.print(literal)?;
        let s = index.to_le_bytes();
        self.bytes
            .extend_from_slice(&[KIND_LITERAL, s[0], s[1], s[2], s[3]]);
        put_text(&mut self.bytes, self.text.as_bytes())?;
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

/// Writes a text's length (four bytes) and the text.
fn put_text(bytes: &mut Vec<u8>, text: &[u8]) -> Result<(), String> {
    if text.len() > u32::MAX as usize {
        return Err("quorvel: token text too long for the wire format".to_string());
    }
    bytes.extend_from_slice(&(text.len() as u32).to_le_bytes());
    bytes.extend_from_slice(text);
    Ok(())
}

/// Whether `bytes` are all ASCII: a plain loop, since `[u8]::is_ascii`
/// brings its word-at-a-time and vector forms into the shim's compile, for
/// names of a few bytes.
fn is_ascii(bytes: &[u8]) -> bool {
    let mut i = 0;
    while i < bytes.len() {
        if !bytes[i].is_ascii() {
            return false;
        }
        i += 1;
    }
    true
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

fn encode_stream(
    stream: TokenStream,
    table: &mut Vec<Entry>,
    names: &mut NameSet,
) -> Result<Vec<u8>, String> {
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
        if table.len() > INDEX_MASK as usize {
            return Err("quorvel: input has more tokens than a span handle can index".to_string());
        }
        let index = table.len() as u32;
        let span = match &tree {
            TokenTree::Group(group) => {
                let code = delimiter_code(group.delimiter());
                out.delimiter(KIND_OPEN, code, index);
                let inner = group.stream().into_iter();
                let rest = std::mem::replace(&mut top, inner);
                open.push(OpenGroup { rest, code, index });
                group.span()
            }
            TokenTree::Ident(ident) => {
                out.ident(ident, index, names)?;
                ident.span()
            }
            TokenTree::Punct(punct) => {
                let ch = punct.as_char();
                if !ch.is_ascii() {
                    return Err("quorvel: non-ASCII punctuation in the input".to_string());
                }
                let joint = matches!(punct.spacing(), Spacing::Joint);
                out.punct(ch as u8, joint as u8, index);
                punct.span()
            }
            TokenTree::Literal(literal) => {
                out.literal(literal, index)?;
                literal.span()
            }
        };
        table.push(Entry {
            span,
            tree: Some(tree),
        });
    }
    out.finish()
}

// ---- The wire to Rust tokens ---------------------------------------------

fn malformed(what: &str, record: usize) -> String {
    format!("quorvel: malformed output from the core: {what} at record {record}")
}

/// The records of an answer, where they lie in it, or `None` when the
/// buffer is too short for them or not aligned for them.
fn records_of(bytes: &[u8], count: usize) -> Option<&[Record]> {
    let room = (bytes.len() - HEADER_SIZE) / std::mem::size_of::<Record>();
    if count > room {
        return None;
    }
    let first = bytes[HEADER_SIZE..].as_ptr();
    if first.align_offset(std::mem::align_of::<Record>()) != 0 {
        return None;
    }
    // SAFETY: `first` is aligned for `Record` and the `count` records from
    // it lie within `bytes` (checked above), which stays borrowed for the
    // slice's lifetime. `Record` is `repr(C)` with only integer fields and
    // no padding, so any initialised bytes are a valid `Record`.
    Some(unsafe { std::slice::from_raw_parts(first.cast::<Record>(), count) })
}

/// The spans the tokens of a call refer to. The call and mixed sites are
/// fetched from the compiler once, when first needed (asking outside a macro
/// call would panic, and the unit tests decode outside one).
struct Spans {
    call_site: Option<Span>,
    mixed_site: Option<Span>,
}

impl Spans {
    fn call_site(&mut self) -> Span {
        fetched_once(&mut self.call_site, Span::call_site)
    }

    fn mixed_site(&mut self) -> Span {
        fetched_once(&mut self.mixed_site, Span::mixed_site)
    }

    /// The span a handle stands for, or `None` for an index past the table.
    fn resolve(&mut self, handle: u32, table: &[Entry]) -> Option<Span> {
        let index = (handle & INDEX_MASK) as usize;
        match handle >> TAG_SHIFT {
            TAG_INPUT => {
                if index < table.len() {
                    Some(table[index].span)
                } else {
                    None
                }
            }
            TAG_CALL_SITE => Some(self.call_site()),
            TAG_MIXED_SITE => Some(self.mixed_site()),
            _ => {
                if index < table.len() {
                    let mixed = self.mixed_site();
                    Some(table[index].span.resolved_at(mixed))
                } else {
                    None
                }
            }
        }
    }
}

/// The span in `slot`, asked of the compiler through `fetch` the first time.
/// A plain function pointer rather than a closure: one instantiation serves
/// both spans.
fn fetched_once(slot: &mut Option<Span>, fetch: fn() -> Span) -> Span {
    match *slot {
        Some(span) => span,
        None => {
            let span = fetch();
            *slot = Some(span);
            span
        }
    }
}

/// What a decoding step needs besides the record: the call's table,
/// non-ASCII names and spans, the texts and how far they are read, and the
/// kept groups.
struct Decoder<'a> {
    table: &'a mut Vec<Entry>,
    names: &'a NameSet,
    spans: Spans,
    texts: &'a str,
    text_at: usize,
    kept: Vec<Entry>,
}

fn decode_output(
    bytes: &[u8],
    table: &mut Vec<Entry>,
    names: &NameSet,
) -> Result<TokenStream, String> {
    if bytes.len() < HEADER_SIZE {
        return Err(malformed("truncated header", 0));
    }
    let count = u32::from_ne_bytes([bytes[0], bytes[1], bytes[2], bytes[3]]) as usize;
    let text_len = u32::from_ne_bytes([bytes[4], bytes[5], bytes[6], bytes[7]]) as usize;
    let Some(records) = records_of(bytes, count) else {
        return Err(malformed("records past the end or misaligned", 0));
    };
    let text_start = HEADER_SIZE + count * std::mem::size_of::<Record>();
    if bytes.len() - text_start != text_len {
        return Err(malformed("texts do not fill the rest of the buffer", count));
    }
    let Ok(texts) = std::str::from_utf8(&bytes[text_start..]) else {
        return Err(malformed("texts are not UTF-8", count));
    };
    let mut decoder = Decoder {
        table,
        names,
        spans: Spans {
            call_site: None,
            mixed_site: None,
        },
        texts,
        text_at: 0,
        kept: Vec::new(),
    };
    let mut stack: Vec<TokenTree> = Vec::with_capacity(count);
    let mut i = 0;
    while i < records.len() {
        let record = &records[i];
        let tree = match record.kind {
            RECORD_IDENT => decoder.ident(record),
            RECORD_PUNCT => decoder.punct(record),
            RECORD_LITERAL => decoder.literal(record),
            RECORD_GROUP => decoder.group(record, &mut stack),
            RECORD_COPY => decoder.copy(record),
            RECORD_REPEAT => decoder.repeat(record),
            _ => Err("unknown record kind"),
        };
        match tree {
            Ok(tree) => stack.push(tree),
            Err(what) => return Err(malformed(what, i)),
        }
        i += 1;
    }
    if decoder.text_at != texts.len() {
        return Err(malformed("texts left over", count));
    }
    // Drained as a group's trees are, so that one collect serves both.
    Ok(stack.drain(0..).collect())
}

impl<'a> Decoder<'a> {
    fn span(&mut self, record: &Record) -> Result<Span, &'static str> {
        match self.spans.resolve(record.span, self.table) {
            Some(span) => Ok(span),
            None => Err("span index past the table"),
        }
    }

    /// The record's text: the next `value` bytes of the texts.
    fn text(&mut self, record: &Record) -> Result<&'a str, &'static str> {
        let len = record.value as usize;
        let start = self.text_at;
        if len > self.texts.len() - start {
            return Err("text past the end");
        }
        let texts: &'a str = self.texts;
        let Some(text) = texts.get(start..start + len) else {
            return Err("text splits a character");
        };
        self.text_at = start + len;
        Ok(text)
    }

    // Each step checks what it can before it resolves the span, the first
    // call into the compiler (the unit tests decode outside a macro call).

    fn ident(&mut self, record: &Record) -> Result<TokenTree, &'static str> {
        let raw = record.flags & IDENT_RAW != 0;
        let text = self.text(record)?;
        if record.flags & IDENT_NOT_ASCII != 0 {
            // Whether non-ASCII characters may form an identifier is the
            // Unicode tables' business, which the shim does not carry: it
            // takes only names the input holds, which the compiler checked.
            if !is_ident_shape(text.as_bytes(), raw, true) || !self.names.contains(text) {
                return Err("invalid identifier");
            }
            let span = self.span(record)?;
            return match parse_ident(text, raw, span) {
                Some(ident) => Ok(TokenTree::Ident(ident)),
                None => Err("invalid identifier"),
            };
        }
        // `Ident::new` panics on what it refuses; the core checked this
        // identifier already, but an answer is trusted in nothing.
        if !is_ident_shape(text.as_bytes(), raw, false) {
            return Err("invalid identifier");
        }
        let span = self.span(record)?;
        let ident = if raw {
            Ident::new_raw(text, span)
        } else {
            Ident::new(text, span)
        };
        Ok(TokenTree::Ident(ident))
    }

    fn punct(&mut self, record: &Record) -> Result<TokenTree, &'static str> {
        if !is_punct_char(record.ch) {
            return Err("invalid punctuation character");
        }
        let span = self.span(record)?;
        let spacing = if record.flags & PUNCT_JOINT != 0 {
            Spacing::Joint
        } else {
            Spacing::Alone
        };
        let mut punct = Punct::new(record.ch as char, spacing);
        punct.set_span(span);
        Ok(TokenTree::Punct(punct))
    }

    fn literal(&mut self, record: &Record) -> Result<TokenTree, &'static str> {
        let text = self.text(record)?;
        // The compiler's lexer takes a broken literal (`"abc`) as a fatal
        // error, so the text must be one whole literal before it sees it.
        if !is_one_literal(text) {
            return Err("invalid literal");
        }
        let span = self.span(record)?;
        let Ok(mut literal) = text.parse::<Literal>() else {
            return Err("invalid literal");
        };
        literal.set_span(span);
        Ok(TokenTree::Literal(literal))
    }

    /// A group of the `value` topmost trees of the stack.
    fn group(
        &mut self,
        record: &Record,
        stack: &mut Vec<TokenTree>,
    ) -> Result<TokenTree, &'static str> {
        let len = record.value as usize;
        if len > stack.len() {
            return Err("group of more trees than were built");
        }
        let span = self.span(record)?;
        let delimiter = match record.flags & GROUP_DELIMITER {
            0 => Delimiter::Parenthesis,
            1 => Delimiter::Brace,
            2 => Delimiter::Bracket,
            _ => Delimiter::None,
        };
        let start = stack.len() - len;
        let stream: TokenStream = stack.drain(start..).collect();
        let mut group = Group::new(delimiter, stream);
        group.set_span(span);
        if record.flags & GROUP_KEPT != 0 {
            self.kept.push(Entry {
                span,
                tree: Some(TokenTree::Group(group.clone())),
            });
        }
        Ok(TokenTree::Group(group))
    }

    /// An input tree handed back unchanged: a clone (the same tree may stand
    /// in several places of the output; a group's clone is one handle), or on
    /// its last use the tree itself.
    fn copy(&mut self, record: &Record) -> Result<TokenTree, &'static str> {
        let index = record.value as usize;
        if index >= self.table.len() {
            return Err("copy index past the table");
        }
        match hand_out(&mut self.table[index].tree, record) {
            Some(tree) => Ok(tree),
            None => Err("copy after the tree's last use"),
        }
    }

    /// A kept group handed out again.
    fn repeat(&mut self, record: &Record) -> Result<TokenTree, &'static str> {
        let index = record.value as usize;
        if index >= self.kept.len() {
            return Err("repeat of a group not kept");
        }
        match hand_out(&mut self.kept[index].tree, record) {
            Some(group) => Ok(group),
            None => Err("repeat after the group's last use"),
        }
    }
}

/// A tree the shim already holds, for a Copy or Repeat record: the tree
/// itself on its last use, a clone before (a group's clone is one handle).
fn hand_out(entry: &mut Option<TokenTree>, record: &Record) -> Option<TokenTree> {
    if record.flags & LAST_USE != 0 {
        entry.take()
    } else {
        entry.clone()
    }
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

/// A non-ASCII identifier, through the compiler's lexer (which also puts it
/// in normal form); `text` is a name of the input.
fn parse_ident(text: &str, raw: bool, span: Span) -> Option<Ident> {
    let mut source = String::with_capacity(text.len() + 2);
    if raw {
        source.push_str("r#");
    }
    source.push_str(text);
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
    use super::{decode_output, Entry, NameSet};

    /// `bytes` copied into `storage` where it is aligned as the core's
    /// buffers are (from `offset` past an aligned address).
    fn placed<'a>(bytes: &[u8], storage: &'a mut Vec<u8>, offset: usize) -> &'a [u8] {
        storage.clear();
        storage.resize(bytes.len() + 16, 0);
        let start = storage.as_ptr().align_offset(8) + offset;
        storage[start..start + bytes.len()].copy_from_slice(bytes);
        &storage[start..start + bytes.len()]
    }

    /// An answer: the header, records (kind, flags, character, span, value)
    /// and texts, integers in the machine's byte order.
    fn answer(records: &[(u8, u8, u8, u32, u32)], texts: &[u8]) -> Vec<u8> {
        let mut out = Vec::new();
        out.extend_from_slice(&(records.len() as u32).to_ne_bytes());
        out.extend_from_slice(&(texts.len() as u32).to_ne_bytes());
        for &(kind, flags, ch, span, value) in records {
            out.extend_from_slice(&[kind, flags, ch, 0]);
            out.extend_from_slice(&span.to_ne_bytes());
            out.extend_from_slice(&value.to_ne_bytes());
        }
        out.extend_from_slice(texts);
        out
    }

    /// Answers the shim must refuse before building any token (outside a
    /// macro call no `proc_macro` value can be made, so every case fails
    /// before its first constructor or span).
    #[test]
    fn malformed_output_is_an_error_not_a_panic() {
        let mut one_record_missing = answer(&[], b"");
        one_record_missing[0] = 1;
        let mut trailing_byte = answer(&[], b"");
        trailing_byte.push(b'x');
        let cases: Vec<(&str, Vec<u8>, usize, &str)> = vec![
            ("empty", Vec::new(), 0, "truncated header"),
            (
                "header cut short",
                vec![0, 0, 0, 0, 0],
                0,
                "truncated header",
            ),
            (
                "record past the end",
                one_record_missing,
                0,
                "records past the end",
            ),
            (
                "misaligned records",
                answer(&[(1, 0, b'+', 0, 0)], b""),
                1,
                "misaligned",
            ),
            ("bytes after the texts", trailing_byte, 0, "do not fill"),
            ("texts not UTF-8", answer(&[], &[0xff]), 0, "not UTF-8"),
            ("texts left over", answer(&[], b"x"), 0, "left over"),
            (
                "unknown kind",
                answer(&[(9, 0, 0, 0, 0)], b""),
                0,
                "unknown record kind",
            ),
            (
                "input span past the table",
                answer(&[(1, 0, b'+', 5, 0)], b""),
                0,
                "span index",
            ),
            (
                "mixed input span past the table",
                answer(&[(1, 0, b'+', 0xC000_0005, 0)], b""),
                0,
                "span index",
            ),
            (
                "bad punctuation",
                answer(&[(1, 0, b'a', 0, 0)], b""),
                0,
                "punctuation",
            ),
            (
                "text past the end",
                answer(&[(0, 0, 0, 0, 3)], b"ab"),
                0,
                "past the end",
            ),
            (
                "text splitting a character",
                answer(&[(0, 0, 0, 0, 1)], "\u{e9}".as_bytes()),
                0,
                "splits a character",
            ),
            (
                "identifier starting with a digit",
                answer(&[(0, 0, 0, 0, 2)], b"1x"),
                0,
                "invalid identifier",
            ),
            (
                "identifier with a space",
                answer(&[(0, 0, 0, 0, 3)], b"a b"),
                0,
                "invalid identifier",
            ),
            (
                "empty identifier",
                answer(&[(0, 0, 0, 0, 0)], b""),
                0,
                "invalid identifier",
            ),
            (
                "raw self",
                answer(&[(0, 1, 0, 0, 4)], b"self"),
                0,
                "invalid identifier",
            ),
            (
                "raw $crate",
                answer(&[(0, 1, 0, 0, 6)], b"$crate"),
                0,
                "invalid identifier",
            ),
            (
                "non-ASCII name not in the input",
                answer(&[(0, 2, 0, 0, 2)], "\u{e9}".as_bytes()),
                0,
                "invalid identifier",
            ),
            (
                "input name followed by a quote",
                answer(&[(0, 2, 0, 0, 6)], "gr\u{fc}n\"".as_bytes()),
                0,
                "invalid identifier",
            ),
            (
                "input name opening a comment",
                answer(&[(0, 2, 0, 0, 7)], "gr\u{fc}n/*".as_bytes()),
                0,
                "invalid identifier",
            ),
            (
                "raw self flagged non-ASCII",
                answer(&[(0, 3, 0, 0, 4)], b"self"),
                0,
                "invalid identifier",
            ),
            (
                "unterminated string",
                answer(&[(2, 0, 0, 0, 4)], b"\"abc"),
                0,
                "invalid literal",
            ),
            (
                "comment opener as a literal",
                answer(&[(2, 0, 0, 0, 2)], b"/*"),
                0,
                "invalid literal",
            ),
            (
                "raw string opener",
                answer(&[(2, 0, 0, 0, 3)], b"r#\""),
                0,
                "invalid literal",
            ),
            (
                "lone quote",
                answer(&[(2, 0, 0, 0, 1)], b"'"),
                0,
                "invalid literal",
            ),
            (
                "two literals in one",
                answer(&[(2, 0, 0, 0, 4)], b"1 /*"),
                0,
                "invalid literal",
            ),
            (
                "ident span past the table",
                answer(&[(0, 0, 0, 0, 1)], b"x"),
                0,
                "span index",
            ),
            (
                "literal span past the table",
                answer(&[(2, 0, 0, 0, 1)], b"1"),
                0,
                "span index",
            ),
            (
                "group of trees not built",
                answer(&[(3, 0, 0, 0, 2)], b""),
                0,
                "more trees",
            ),
            (
                "group span past the table",
                answer(&[(3, 0, 0, 0, 0)], b""),
                0,
                "span index",
            ),
            (
                "copy index past the table",
                answer(&[(4, 0, 0, 0, 3)], b""),
                0,
                "copy index",
            ),
            (
                "repeat of a group not kept",
                answer(&[(5, 0, 0, 0, 0)], b""),
                0,
                "not kept",
            ),
        ];
        // What the input held: a non-ASCII name that the cases above misuse.
        let mut names = NameSet::new();
        names.insert("gr\u{fc}n");
        let mut storage = Vec::new();
        for (name, bytes, offset, part) in cases {
            let mut table: Vec<Entry> = Vec::new();
            match decode_output(placed(&bytes, &mut storage, offset), &mut table, &names) {
                Ok(_) => panic!("{name}: accepted"),
                Err(message) => assert!(message.contains(part), "{name}: {message}"),
            }
        }
    }

    #[test]
    fn the_name_set_holds_what_went_in_and_nothing_else() {
        let mut names = NameSet::new();
        assert!(!names.contains("gr\u{fc}n"), "an empty set holds nothing");
        // Enough names that the table grows several times; each one twice.
        let held: Vec<String> = (0..300).map(|i| format!("n\u{e4}me{i}")).collect();
        for name in held.iter().chain(&held) {
            names.insert(name);
        }
        for name in &held {
            assert!(names.contains(name), "{name} was put in");
        }
        for absent in ["n\u{e4}me300", "n\u{e4}me", "name1", "n\u{e4}me01", ""] {
            assert!(!names.contains(absent), "{absent:?} was not put in");
        }
        assert_eq!(names.len, held.len(), "a name put in twice is held once");
    }
}
