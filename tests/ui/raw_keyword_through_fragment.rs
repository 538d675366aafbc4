// `r#self` and the other words that have no raw form are errors the compiler
// reports where it reads them; forwarded through a fragment they still reach
// the attribute, which must expand the item rather than fail on them.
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

with_pattern!(PatSelf, r#self);
with_pattern!(PatUnderscore, r#_);
with_pattern!(PatSuper, r#super);
with_pattern!(PatCrate, r#crate);
with_type!(TySelf, r#Self);
with_type!(TyCrate, r#crate::Thing);

pub struct Thing;

fn main() {}
