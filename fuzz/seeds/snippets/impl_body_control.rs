impl Control for Flow {
    async fn body(&self, items: Vec<u32>) -> Result<u32, String> {
        let mut total = 0;
        'outer: for (i, x) in items.iter().enumerate() {
            match x {
                0 => continue,
                1..=9 if i % 2 == 0 => total += x,
                n @ 10.. => { if *n > 100 { break 'outer; } else { total -= 1 } }
                _ => return Err(format!("bad {x}")),
            }
        }
        let closure = async move |v: u32| v * 2;
        let r = async { total }.await;
        while let Some(v) = None::<u32> { let _ = v; }
        Ok(r + closure(1).await)
    }
}
