// `r#self` and the other words that have no raw form are errors the compiler
// reports where it reads them; forwarded through a fragment they still reach
// the attribute, which must expand the item, or, where the plain word cannot
// stand, report the error at it, never fail on them.
use quorvel::quorvel;

macro_rules! with_pattern {
    ($name:ident, $p:pat) => {
        #[quorvel]
        pub trait $name {
            async fn f(&self, $p: u8);
        }
    };
}

macro_rules! with_type {
    ($name:ident, $t:ty) => {
        #[quorvel]
        pub trait $name {
            async fn f(&self, x: $t);
        }
    };
}

macro_rules! with_name {
    ($trait_name:ident, $name:ident) => {
        #[quorvel]
        pub trait $trait_name {
            async fn $name(&self);
        }
    };
}

with_pattern!(PatSelf, r#self);
with_pattern!(PatUnderscore, r#_);
with_pattern!(PatSuper, r#super);
with_pattern!(PatCrate, r#crate);
with_type!(TySelf, r#Self);
with_type!(TyCrate, r#crate::Thing);
with_name!(NameSelf, r#self);

pub struct Thing;

fn main() {}
