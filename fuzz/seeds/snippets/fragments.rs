$[pub] trait Built<$['a]>: $[Sync] {
    $[] async fn get<$['b]>(&$['b] self, $[_]: u8, $[(x, _)]: (u8, u8), s: $[&'a str]) -> $[u32] $[{ self.n + $[1 + 2] * 3 }]
    async fn by_ref(self: $[&Self], f: &$[dyn Fn() + Send]) { $['l]: loop { break $['l]; } }
    $[async fn whole(&self) -> u8;]
    #[$[cfg(all())]] const N: u8 = $[2];
}
