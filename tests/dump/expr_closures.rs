// Closures: parameters, return types, qualifiers, binders, nesting.

// Closures

|x| x + 1

|| 1

| | 1

|a, b: u8| a

|a,| a

move || x

async || x

async move |x| x

static || 1

static move || 1

const || 1

|x| -> u8 { x }

for<'a> |x: &'a u8| x

|x| |y| x + y

a + |x| x * 2

f(|x| x, y)

|(a, b)| a

|x| -> u8 x

|x
