trait Local {
    async fn run(&self, data: std::rc::Rc<u8>) -> u8;
    async fn default(&self) -> u8 { 0 }
}
