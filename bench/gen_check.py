#!/usr/bin/env python3
"""Generates the library crates of the check-time benchmark: a trait of
async methods whose futures hold references to a large recursive type graph
across `.await`, with concrete impls, generic impls or default bodies, each
method written in one of these forms:

  today     `#[quorvel]` (or `#[quorvel(?Send)]`) on the trait and the impls
  forward   `#[quorvel(forward)]` (`#[quorvel(?Send, forward)]`) on the
            trait and the impls
  fwdhand   today's signatures written out, each body calling a nested fn
            without where clause that takes the receiver and the arguments
            and returns the boxed future: what `forward` is meant to print
  native    `async fn` in the trait, no attribute (not usable as `dyn`)
  single    hand-written methods returning
            `Pin<Box<dyn Future<Output = T> + Send + 'a>>` with one lifetime

and these cases:

  concrete  N impls of concrete types plus 3 generic impls (the headline)
  generic   N generic impls `impl<T: Bound + Send + Sync + 'static> Engine
            for Gen<T>`, the nested fn generic with the bounds copied
  methodgen N concrete impls of a trait whose methods have a generic or an
            `impl Trait` argument each (the nested fn copies them)
  defaults  N traits whose methods all have default bodies (the nested fn
            generic over `S: Trait + ?Sized`), one impl each
  nosend    N concrete impls under `?Send`
  light     the concrete case over a smaller graph: the node structs hold a
            string only (futures that capture less)

    gen_check.py CASE FORM N OUT    writes one crate's lib.rs

The receivers are `&self`, `&mut self`, `self`, `self: Box<Self>`,
`self: Arc<Self>` and `self: Pin<&mut Self>`; the arguments references with
elided and explicit lifetimes, nested lifetimes (`&'a mut Vec<&'b str>`),
by-value types with a lifetime (`Cow<'_, str>`) and patterns. Only core,
std and quorvel are used.
"""

import sys

CASES = ["concrete", "generic", "methodgen", "defaults", "nosend", "light"]
FORMS = ["today", "forward", "fwdhand", "native", "single"]
# Generic impls added to the concrete case, as in the crate where the cost was
# first seen.
GENERIC_IN_CONCRETE = 3

EXPR_KINDS = [
    "Box<Expr>", "Vec<Expr>", "Arc<Expr>", "HashMap<String, Expr>", "Lit",
    "String, Box<Expr>", "Box<Expr>, Box<Expr>", "Option<Box<Expr>>", "Vec<(String, Expr)>",
    "Arc<Plan>", "Box<Plan>", "Column", "Arc<Table>", "HashMap<u64, Arc<Expr>>",
    "Vec<Option<Expr>>", "Box<[Expr]>", "Arc<str>, Vec<Expr>", "Option<Arc<Plan>>",
    "Vec<Vec<Expr>>", "HashMap<String, Vec<Expr>>", "Box<Node0>", "Vec<Node3>", "Arc<Node7>",
    "HashMap<String, Node10>",
]
EXPR_VARIANTS = 40

PLAN_VARIANTS = [
    ("Scan", "Arc<Table>"), ("Filter", "Box<Plan>, Expr"), ("Project", "Box<Plan>, Vec<Expr>"),
    ("Join", "Arc<Plan>, Arc<Plan>, Expr"), ("Aggregate", "Box<Plan>, HashMap<String, Expr>"),
    ("Sort", "Box<Plan>, Vec<(Expr, bool)>"), ("Limit", "Box<Plan>, usize"), ("Union", "Vec<Plan>"),
    ("Values", "Vec<Vec<Expr>>"), ("With", "HashMap<String, Arc<Plan>>, Box<Plan>"),
    ("Window", "Box<Plan>, Vec<Expr>, Option<Box<Expr>>"), ("Distinct", "Box<Plan>"),
    ("Subquery", "Arc<Plan>, String"), ("Explain", "Box<Plan>, Vec<String>"),
    ("Insert", "Arc<Table>, Box<Plan>"), ("Empty", "Schema"), ("Graph", "Box<Node4>, Vec<Node8>"),
    ("Lookup", "Arc<Node1>, Expr"), ("Walk", "HashMap<String, Node6>"),
]

PRELUDE = """\
#![allow(dead_code, unused_imports, unused_variables, unused_mut, async_fn_in_trait, clippy::all)]
use std::borrow::Cow;
use std::collections::HashMap;
use std::future::Future;
use std::marker::PhantomData;
use std::pin::Pin;
use std::sync::Arc;
"""


def type_graph(light=False):
    """The expression and plan enums, the structs they use and the sync
    functions that walk them."""
    variants = []
    arms = []
    for v in range(EXPR_VARIANTS):
        kind = EXPR_KINDS[v % len(EXPR_KINDS)]
        fields = [f.strip() for f in split_top(kind)]
        variants.append(f"    E{v}({kind}),")
        names = ", ".join(f"f{k}" for k in range(len(fields)))
        arms.append(f"        Expr::E{v}({names}) => {len(fields)} + {v},")
    plan_variants = [f"    {name}({fields})," for name, fields in PLAN_VARIANTS]
    plan_arms = []
    for name, fields in PLAN_VARIANTS:
        count = len(split_top(fields))
        names = ", ".join(f"f{k}" for k in range(count))
        plan_arms.append(f"        Plan::{name}({names}) => {count},")
    table_fields = "\n".join(
        f"    pub {name}: {ty}," for name, ty in [
            ("name", "String"), ("columns", "Vec<Column>"), ("index", "HashMap<String, usize>"),
            ("stats", "HashMap<String, Stats>"), ("defaults", "Vec<Option<Expr>>"),
            ("checks", "Vec<Expr>"), ("parent", "Option<Arc<Table>>"), ("schema", "Schema"),
            ("views", "HashMap<String, Arc<Plan>>"), ("rows", "Vec<Row>"), ("owner", "String"),
            ("comment", "Option<String>"), ("partitions", "Vec<(Expr, Arc<Table>)>"),
            ("triggers", "Vec<Plan>"), ("version", "u64"), ("tags", "Vec<String>"),
            ("cache", "HashMap<u64, Arc<Expr>>"), ("bounds", "Option<(Expr, Expr)>"),
            ("history", "Vec<Arc<Plan>>"), ("extra", "HashMap<String, Lit>"),
            ("graph", "Vec<Node5>"), ("roots", "HashMap<String, Arc<Node9>>"),
        ])
    ctx_fields = "\n".join(
        f"    pub {name}: {ty}," for name, ty in [
            ("plans", "HashMap<String, Plan>"), ("env", "HashMap<String, Expr>"),
            ("tables", "Vec<Arc<Table>>"), ("stack", "Vec<Expr>"), ("depth", "usize"),
            ("params", "Vec<Lit>"), ("outer", "Option<Arc<Ctx>>"), ("schemas", "HashMap<String, Schema>"),
            ("pending", "Vec<(String, Plan)>"), ("seen", "HashMap<u64, Arc<Plan>>"),
            ("name", "String"), ("limits", "Vec<usize>"), ("scratch", "Vec<Row>"),
            ("bindings", "HashMap<String, Vec<Expr>>"), ("root", "Option<Box<Plan>>"),
            ("trace", "Vec<String>"), ("nodes", "Vec<Node2>"), ("index", "HashMap<u64, Box<Node11>>"),
        ])
    nodes = node_structs(light)
    return f"""{nodes}
#[derive(Clone, Debug)]
pub enum Lit {{
    Int(i64),
    Str(String),
    Bytes(Vec<u8>),
    Bool(bool),
    Float(f64),
    List(Vec<Lit>),
}}

#[derive(Clone, Debug)]
pub enum Expr {{
{chr(10).join(variants)}
}}

#[derive(Clone, Debug)]
pub enum Plan {{
{chr(10).join(plan_variants)}
}}

#[derive(Clone, Debug)]
pub struct Column {{
    pub name: String,
    pub ty: Ty,
    pub default: Option<Box<Expr>>,
    pub check: Vec<Expr>,
    pub comment: Option<String>,
    pub position: usize,
}}

#[derive(Clone, Debug)]
pub enum Ty {{
    Int,
    Text,
    List(Box<Ty>),
    Record(Vec<(String, Ty)>),
    Map(Box<Ty>, Box<Ty>),
}}

#[derive(Clone, Debug)]
pub struct Stats {{
    pub rows: u64,
    pub distinct: u64,
    pub min: Option<Lit>,
    pub max: Option<Lit>,
    pub histogram: Vec<(Lit, u64)>,
}}

#[derive(Clone, Debug)]
pub struct Schema {{
    pub columns: Vec<Column>,
    pub keys: Vec<Vec<usize>>,
    pub names: HashMap<String, usize>,
}}

#[derive(Clone, Debug)]
pub struct Row {{
    pub id: u64,
    pub values: Vec<Lit>,
    pub tag: String,
    pub origin: Option<Arc<Table>>,
}}

#[derive(Clone, Debug)]
pub struct Table {{
{table_fields}
}}

#[derive(Clone, Debug)]
pub struct Ctx {{
{ctx_fields}
}}

#[derive(Clone, Debug)]
pub struct Data {{
    pub id: usize,
    pub plans: Vec<Plan>,
    pub env: HashMap<String, Expr>,
    pub table: Arc<Table>,
    pub ctx: Ctx,
    pub names: Vec<String>,
    pub cache: HashMap<u64, Arc<Expr>>,
}}

pub trait Bound {{
    fn weight(&self) -> usize;
}}

pub async fn tick() {{}}

pub fn expr_size(e: &Expr) -> usize {{
    match e {{
{chr(10).join(arms)}
    }}
}}

pub fn plan_size(p: &Plan) -> usize {{
    match p {{
{chr(10).join(plan_arms)}
    }}
}}
"""


NODES = 12
NODE_SHAPES = ["Vec<{}>", "HashMap<String, {}>", "Option<Box<{}>>", "Arc<{}>", "(String, Box<{}>)",
               "Vec<Option<Arc<{}>>>", "HashMap<u64, Vec<{}>>", "Box<{}>", "Option<Vec<{}>>",
               "Vec<(u32, {})>", "HashMap<String, Arc<{}>>", "Arc<Vec<{}>>", "Option<(String, Box<{}>)>",
               "Vec<Box<{}>>", "HashMap<u32, Option<{}>>", "Box<[{}]>"]


def node_structs(light):
    """Structs that refer to each other (and to the expression and plan
    enums) around cycles of several lengths: the graph whose auto-trait
    proofs a captured reference starts. With `light`, each holds a string
    only."""
    out = []
    for k in range(NODES):
        if light:
            out.append(f"#[derive(Clone, Debug)]\npub struct Node{k} {{\n    pub name: String,\n}}\n")
            continue
        fields = []
        for f, shape in enumerate(NODE_SHAPES):
            other = (k + 1 + f * 5) % NODES
            fields.append(f"    pub f{f}: {shape.format(f'Node{other}')},")
        fields.append("    pub expr: Option<Box<Expr>>,")
        fields.append("    pub plan: Vec<Plan>,")
        fields.append("    pub name: String,")
        out.append("#[derive(Clone, Debug)]\npub struct Node%d {\n%s\n}\n" % (k, "\n".join(fields)))
    return "\n".join(out)


def split_top(fields):
    """The comma-separated fields of a tuple variant, commas inside <> and ()
    left alone."""
    parts, depth, cur = [], 0, ""
    for ch in fields:
        if ch in "<(":
            depth += 1
        elif ch in ">)":
            depth -= 1
        if ch == "," and depth == 0:
            parts.append(cur)
            cur = ""
        else:
            cur += ch
    parts.append(cur)
    return parts


class Method:
    """One async method in every form. Texts use SELF for the receiver in the
    body, D for the receiver's data (a field or an accessor) and W for a
    number the self type gives."""

    def __init__(self, name, native, ret, today, single, fwd, call, binds, body, native_where=""):
        self.name = name
        self.native = native          # the parameters of the async fn
        self.ret = ret
        self.today = today            # (generics, parameters, where clause)
        self.single = single          # (generics, parameters)
        self.fwd = fwd                # (generics, receiver type with {S}, other parameters)
        self.call = call              # the arguments the forwarding call passes after self
        self.binds = binds            # statements binding patterns from __argN
        self.body = body
        self.native_where = native_where  # the async fn's where clause


def fut(ret, lifetime, send):
    bound = " + Send" if send else ""
    return f"Pin<Box<dyn Future<Output = {ret}>{bound} + '{lifetime}>>"


def methods():
    """The 8 methods of the trait."""
    return [
        Method("m0", "&self, ctx: &Ctx, e: &Expr", "usize",
               ("'life0, 'life1, 'life2, 'quorvel", "&'life0 self, ctx: &'life1 Ctx, e: &'life2 Expr",
                "'life0: 'quorvel, 'life1: 'quorvel, 'life2: 'quorvel"),
               ("'a", "&'a self, ctx: &'a Ctx, e: &'a Expr"),
               ("'q", "&'q {S}", "ctx: &'q Ctx, e: &'q Expr"), "ctx, e", "",
               """let plan: &Plan = &D.plans[0];
        let env: &HashMap<String, Expr> = &ctx.env;
        tick().await;
        let mut n = plan_size(plan) + expr_size(e) + env.len();
        for x in ctx.stack.iter() {
            n += expr_size(x);
            tick().await;
        }
        let t: &Table = &D.table;
        tick().await;
        n + t.columns.len() + W"""),
        Method("m1", "&'a mut self, names: &'a mut Vec<&'b str>, plan: &Plan", "usize",
               ("'a, 'b, 'life0, 'quorvel", "&'a mut self, names: &'a mut Vec<&'b str>, plan: &'life0 Plan",
                "'a: 'quorvel, 'b: 'quorvel, 'life0: 'quorvel"),
               ("'a, 'b", "&'a mut self, names: &'a mut Vec<&'b str>, plan: &'a Plan"),
               ("'q, 'b", "&'q mut {S}", "names: &'q mut Vec<&'b str>, plan: &'q Plan"), "names, plan", "",
               """names.push("seen");
        let ctx: &Ctx = &D.ctx;
        tick().await;
        let mut n = plan_size(plan) + names.len();
        for (k, p) in ctx.plans.iter() {
            n += plan_size(p) + k.len();
            tick().await;
        }
        let cache: &HashMap<u64, Arc<Expr>> = &D.cache;
        tick().await;
        n + cache.len() + W"""),
        Method("m2", "self, name: Cow<'_, str>, e: Expr", "Expr",
               ("'life0, 'quorvel", "self, name: Cow<'life0, str>, e: Expr", "'life0: 'quorvel"),
               ("'a", "self, name: Cow<'a, str>, e: Expr"),
               ("'q, 'c", "{S}", "name: Cow<'c, str>, e: Expr, _bound: PhantomData<&'q &'c ()>"),
               "name, e, PhantomData", "",
               """let env: &HashMap<String, Expr> = &D.env;
        tick().await;
        let found = env.get(name.as_ref()).cloned();
        let t: &Table = &D.table;
        tick().await;
        let n = expr_size(&e) + t.checks.len() + W;
        tick().await;
        found.unwrap_or(Expr::E4(Lit::Int(n as i64)))"""),
        Method("m3", "self: Box<Self>, (k, tag): (usize, &str), row: Row", "usize",
               ("'life0, 'quorvel", "self: Box<Self>, __arg1: (usize, &'life0 str), row: Row", "'life0: 'quorvel"),
               ("'a", "self: Box<Self>, __arg1: (usize, &'a str), row: Row"),
               ("'q", "Box<{S}>", "__arg1: (usize, &'q str), row: Row"), "__arg1, row",
               "let (k, tag) = __arg1;",
               """let plans: &Vec<Plan> = &D.plans;
        tick().await;
        let mut n = k + tag.len() + row.values.len();
        for p in plans.iter() {
            n += plan_size(p);
            tick().await;
        }
        let ctx: &Ctx = &D.ctx;
        tick().await;
        n + ctx.depth + W"""),
        Method("m4", "self: Arc<Self>, plan: Arc<Plan>, key: &str", "Option<Expr>",
               ("'life0, 'quorvel", "self: Arc<Self>, plan: Arc<Plan>, key: &'life0 str", "'life0: 'quorvel"),
               ("'a", "self: Arc<Self>, plan: Arc<Plan>, key: &'a str"),
               ("'q", "Arc<{S}>", "plan: Arc<Plan>, key: &'q str"), "plan, key", "",
               """let ctx: &Ctx = &D.ctx;
        tick().await;
        let hit = ctx.env.get(key);
        let p: &Plan = &plan;
        tick().await;
        let n = plan_size(p) + ctx.tables.len() + W;
        tick().await;
        hit.cloned().or_else(|| ctx.stack.get(n % 3).cloned())"""),
        Method("m5", "self: Pin<&mut Self>, e: &Expr, out: &mut HashMap<String, Expr>", "usize",
               ("'life0, 'life1, 'life2, 'quorvel",
                "self: Pin<&'life0 mut Self>, e: &'life1 Expr, out: &'life2 mut HashMap<String, Expr>",
                "'life0: 'quorvel, 'life1: 'quorvel, 'life2: 'quorvel"),
               ("'a", "self: Pin<&'a mut Self>, e: &'a Expr, out: &'a mut HashMap<String, Expr>"),
               ("'q", "Pin<&'q mut {S}>", "e: &'q Expr, out: &'q mut HashMap<String, Expr>"), "e, out", "",
               """out.insert(String::from("last"), e.clone());
        let t: &Table = &D.table;
        tick().await;
        let mut n = expr_size(e) + t.rows.len();
        for (k, v) in t.views.iter() {
            n += plan_size(v) + k.len();
            tick().await;
        }
        let env: &HashMap<String, Expr> = &D.env;
        tick().await;
        n + env.len() + out.len() + W"""),
        Method("m6", "&self, table: &Table, Row { id, values, .. }: Row", "u64",
               ("'life0, 'life1, 'quorvel", "&'life0 self, table: &'life1 Table, __arg2: Row",
                "'life0: 'quorvel, 'life1: 'quorvel"),
               ("'a", "&'a self, table: &'a Table, __arg2: Row"),
               ("'q", "&'q {S}", "table: &'q Table, __arg2: Row"), "table, __arg2",
               "let Row { id, values, .. } = __arg2;",
               """let schema: &Schema = &table.schema;
        tick().await;
        let mut n = id as usize + values.len() + schema.columns.len();
        for p in table.triggers.iter() {
            n += plan_size(p);
            tick().await;
        }
        let ctx: &Ctx = &D.ctx;
        tick().await;
        (n + ctx.trace.len() + W) as u64"""),
        Method("m7", "&'a self, items: &'a [&'a Expr], label: Cow<'a, str>", "String",
               ("'a, 'quorvel", "&'a self, items: &'a [&'a Expr], label: Cow<'a, str>", "'a: 'quorvel"),
               ("'a", "&'a self, items: &'a [&'a Expr], label: Cow<'a, str>"),
               ("'q, 'a", "&'q {S}", "items: &'q [&'a Expr], label: Cow<'a, str>, _bound: PhantomData<&'q &'a ()>"),
               "items, label, PhantomData", "",
               """let plans: &Vec<Plan> = &D.plans;
        tick().await;
        let mut n = items.len() + plans.len();
        for e in items.iter() {
            n += expr_size(e);
            tick().await;
        }
        let t: &Table = &D.table;
        tick().await;
        format!("{}:{}:{}", label, n + W, t.name)"""),
    ]


# How the nested fn of a method with a generic argument gets the bound
# `F: 'q` that its future needs: in the generic's bounds ("bound", which
# puts an outlives predicate in its environment) or from an argument
# `PhantomData<&'q F>` ("argument", an `impl Trait` argument then named as a
# generic of the nested fn). The argument checked 3.7 times faster.
GENERIC_OUTLIVES = "argument"


def with_method_generics(ms):
    """The methods with one more argument each: a named generic with a where
    clause on even methods, an `impl Trait` argument on odd ones."""
    out = []
    bound = "Fn(usize) -> usize + Send + Sync"
    for i, m in enumerate(ms):
        named = i % 2 == 0
        tg, tp, tw = m.today
        sg, sp = m.single
        fg, fs, fp = m.fwd
        if named:
            native = f"{m.native}, f: F"
            today = (f"{tg}, F", f"{tp}, f: F", f"{tw}, F: {bound} + 'quorvel")
            single = (f"{sg}, F: {bound} + 'a", f"{sp}, f: F")
            fwd = (f"{fg}, F: {bound} + 'q", fs, f"{fp}, f: F")
            where = f"F: {bound}"
        else:
            native = f"{m.native}, f: impl {bound}"
            today = (tg, f"{tp}, f: impl {bound} + 'quorvel", tw)
            single = (sg, f"{sp}, f: impl {bound} + 'a")
            fwd = (fg, fs, f"{fp}, f: impl {bound} + 'q")
            where = ""
        call = f"{m.call}, f"
        if GENERIC_OUTLIVES == "argument":
            name = "F" if named else "G"
            fwd = (f"{fg}, {name}: {bound}", fs, f"{fp}, f: {name}, _f_bound: PhantomData<&'q {name}>")
            call += ", PhantomData"
        body = m.body.rsplit("\n", 1)
        body = body[0] + "\n        let _w = f(0);\n" + body[1]
        out.append(Method(m.name, native, m.ret, today, single, fwd, call, m.binds, body, where))
    return out


def where_text(*clauses):
    clauses = [c for c in clauses if c]
    return (" where " + ", ".join(clauses)) if clauses else ""


def render_body(m, self_name, data, weight):
    return m.body.replace("D.", f"{data}.").replace("W", weight).replace("SELF", self_name)


def data_expr(self_name, defaults):
    return f"{self_name}.data()" if defaults else f"{self_name}.data"


def decl(m, form, send, defaults, trait):
    """The method as the trait `trait` declares it (with a default body when
    `defaults`)."""
    native_where = m.native_where
    if form in ("today", "forward", "native"):
        params = m.native if defaults else without_patterns(m.native)
        sig = f"    async fn {m.name}{generics_of_native(m)}({params}) -> {m.ret}{where_text(native_where)}"
        if not defaults:
            return sig + ";\n"
        data = data_expr("self", True)
        return sig + f" {{\n        {render_body(m, 'self', data, data + '.id')}\n    }}\n"
    if form == "fwdhand":
        g, p, w = m.today
        sig = (f"    fn {m.name}<{g}>({p}) -> {fut(m.ret, 'quorvel', send)}"
               f"{where_text(w, 'Self: ' + chr(39) + 'quorvel')}")
        if not defaults:
            return sig + ";\n"
        return sig + " {\n" + forward_body(m, "S", f"S: {trait} + ?Sized", send, True) + "    }\n"
    if form == "single":
        g, p = m.single
        sig = f"    fn {m.name}<{g}>({p}) -> {fut(m.ret, 'a', send)}"
        if not defaults:
            return sig + ";\n"
        if p.startswith(("self: Box", "self: Arc")):
            sig += " where Self: 'a"
        return sig + " {\n" + boxed_body(m, True) + "    }\n"
    raise ValueError(form)


def without_patterns(params):
    """A declaration's parameters with names for patterns, which only a
    function with a body may have."""
    return params.replace("(k, tag): ", "__arg1: ").replace("Row { id, values, .. }: ", "__arg2: ")


def generics_of_native(m):
    lifetimes = [g.strip() for g in m.today[0].split(",") if g.strip() in ("'a", "'b")]
    if m.native_where:
        lifetimes.append("F")
    return f"<{', '.join(lifetimes)}>" if lifetimes else ""


def forward_body(m, self_ty, extra_generic, send, defaults, weight=None):
    """A body that calls a nested fn without where clause building the
    boxed future."""
    g, s, p = m.fwd
    generics = g + (f", {extra_generic}" if extra_generic else "")
    data = data_expr("__self", defaults)
    weight = weight or f"{data}.id"
    body = render_body(m, "__self", data, weight)
    binds = f"\n            {m.binds}" if m.binds else ""
    call_args = "self" + (f", {m.call}" if m.call else "")
    if defaults and s.startswith(("Box", "Arc")):
        # The receiver owns a `Self` of any lifetime: an argument supplies the
        # bound `S: 'q` that a where clause would.
        p += ", _self_bound: PhantomData<&'q S>"
        call_args += ", PhantomData"
    return (f"        fn __{m.name}<{generics}>(__self: {s.format(S=self_ty)}, {p}) -> {fut(m.ret, 'q', send)} {{\n"
            f"            Box::pin(async move {{{binds}\n            let __ret: {m.ret} = {{\n        {body}\n            }};\n"
            f"            __ret\n            }})\n        }}\n"
            f"        __{m.name}({call_args})\n")


def boxed_body(m, defaults, weight=None):
    data = data_expr("self", defaults)
    weight = weight or f"{data}.id"
    binds = f"\n            {m.binds}" if m.binds else ""
    return (f"        Box::pin(async move {{{binds}\n            let __ret: {m.ret} = {{\n        "
            f"{render_body(m, 'self', data, weight)}\n            }};\n            __ret\n        }})\n")


def impl_method(m, form, send, self_ty, extra_generic, weight):
    """The method in an impl for `self_ty` (generic over `extra_generic`
    when not empty); `weight` is the number the self type gives."""
    native_where = m.native_where
    if form in ("today", "forward", "native"):
        return (f"    async fn {m.name}{generics_of_native(m)}({m.native}) -> {m.ret}{where_text(native_where)} {{\n"
                f"        {render_body(m, 'self', 'self.data', weight.replace('SELF', 'self'))}\n    }}\n")
    if form == "fwdhand":
        g, p, w = m.today
        return (f"    fn {m.name}<{g}>({p}) -> {fut(m.ret, 'quorvel', send)}"
                f"{where_text(w, 'Self: ' + chr(39) + 'quorvel')} {{\n"
                f"{forward_body(m, self_ty, extra_generic, send, False, weight.replace('SELF', '__self'))}    }}\n")
    if form == "single":
        g, p = m.single
        return (f"    fn {m.name}<{g}>({p}) -> {fut(m.ret, 'a', send)} {{\n"
                f"{boxed_body(m, False, weight.replace('SELF', 'self'))}    }}\n")
    raise ValueError(form)


def attrs(form, send):
    """The attribute on the trait and on the impls."""
    arg = [] if send else ["?Send"]
    if form == "today":
        return f"#[quorvel({', '.join(arg)})]\n" if arg else "#[quorvel]\n"
    if form == "forward":
        return f"#[quorvel({', '.join(arg + ['forward'])})]\n"
    return ""


def trait_source(name, ms, form, send, defaults, supertraits):
    extra = ""
    if defaults:
        extra = "    fn data(&self) -> &Data;\n"
    body = "".join(decl(m, form, send, defaults, name) for m in ms)
    return f"{attrs(form, send)}pub trait {name}: {supertraits} {{\n{extra}{body}}}\n"


def concrete_impl(i, ms, form, send):
    methods_text = "".join(impl_method(m, form, send, f"Imp{i}", "", "SELF.data.id") for m in ms)
    return (f"pub struct Imp{i} {{\n    pub data: Data,\n    pub extra: Vec<Expr>,\n    pub tag{i}: u{8 << (i % 4)},\n}}\n\n"
            f"{attrs(form, send)}impl Engine for Imp{i} {{\n{methods_text}}}\n")


def generic_impl(j, ms, form, send):
    bounds = "Bound + Send + Sync + 'static"
    methods_text = "".join(impl_method(m, form, send, f"Gen{j}<T>", f"T: {bounds}", "SELF.inner.weight()")
                           for m in ms)
    return (f"pub struct Gen{j}<T> {{\n    pub inner: T,\n    pub data: Data,\n    pub extra: Vec<Expr>,\n}}\n\n"
            f"{attrs(form, send)}impl<T: {bounds}> Engine for Gen{j}<T> {{\n{methods_text}}}\n")


def crate_source(case, form, n):
    if case not in CASES or form not in FORMS:
        raise ValueError(f"unknown case or form: {case} {form}")
    send = case != "nosend"
    ms = methods()
    if case == "methodgen":
        ms = with_method_generics(ms)
    use = "use quorvel::quorvel;\n" if form in ("today", "forward") else ""
    parts = [PRELUDE, use, type_graph(light=case == "light")]
    if case == "defaults":
        # `self` by value needs `Self: Sized` in a default body: left out.
        dms = [m for m in ms if m.name != "m2"]
        for k in range(n):
            parts.append(trait_source(f"Deft{k}", dms, form, send, True, "Send + Sync"))
            parts.append(f"pub struct Imp{k} {{\n    pub data: Data,\n}}\n\n"
                         f"impl Deft{k} for Imp{k} {{\n    fn data(&self) -> &Data {{\n        &self.data\n    }}\n}}\n")
        return "\n".join(parts)
    parts.append(trait_source("Engine", ms, form, send, False, "Send + Sync"))
    concrete = 0 if case == "generic" else n
    generic = n if case == "generic" else (GENERIC_IN_CONCRETE if case in ("concrete", "light") else 0)
    for i in range(concrete):
        parts.append(concrete_impl(i, ms, form, send))
    for j in range(generic):
        parts.append(generic_impl(j, ms, form, send))
    return "\n".join(parts)


def method_count(case, n):
    if case == "defaults":
        return 7 * n
    extra = GENERIC_IN_CONCRETE if case in ("concrete", "light") else 0
    return 8 * (n + extra)


def main(argv):
    if len(argv) != 5:
        sys.exit(__doc__)
    text = crate_source(argv[1], argv[2], int(argv[3]))
    with open(argv[4], "w", encoding="utf-8") as out:
        out.write(text)


if __name__ == "__main__":
    main(sys.argv)
