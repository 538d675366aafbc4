impl Patterns for S {
    async fn tuple(&self, (a, b): (u8, u16), [x, y, ..]: [u32; 4], _: ()) -> u32 {
        u32::from(a) + u32::from(b) + x + y
    }
    async fn structs(self: Box<Self>, Point { x, y: ref mut yy }: Point, mut n: i64) -> i64 {
        *yy += 1;
        n += x;
        n
    }
    async fn refs(&mut self, &value: &u8, ref name: String) {
        self.seen.push((value, name.clone()));
    }
}
