impl<R: ,Sized> Unpin for FillBuf<'_, R> {}
fn f<'a:, T:>() where T: {}
