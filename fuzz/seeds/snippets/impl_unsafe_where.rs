unsafe impl<T> Raw for Ptr<T> where T: ?Sized + Send {
    async unsafe fn read(&self, offset: isize) -> *const T {
        unsafe { self.ptr.offset(offset) as *const T }
    }
    const SIZE: usize = 8;
    type Item = T;
}
