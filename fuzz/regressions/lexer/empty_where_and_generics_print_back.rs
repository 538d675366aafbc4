impl<CB, J> ProducerCallback<J::Item> for CallbackI<CB, J> where {}
fn f<>() where {}
struct S<> where;
