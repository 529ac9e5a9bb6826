// Typed text and a stored address are made only by their named makers and
// never stand for each other: compiled by the tests of contract/CMakeLists.txt,
// once as it is and once with each refusal defined.
#include <string>

#include "contract/addresses.h"
#include "contract/records/store.h"

namespace parvello {

bool opens_as_typed(const TypedText& text) { return !text.text().empty(); }
bool opens_as_stored(const StoredAddress& address) { return !address.text().empty(); }

bool check() {
#if defined(TYPED_BY_CONSTRUCTOR)
  const TypedText made("example.com");
  return opens_as_typed(made);
#elif defined(STORED_BY_CONSTRUCTOR)
  const StoredAddress made("file:///home/anna/a.pdf");
  return opens_as_stored(made);
#elif defined(STORED_AS_TYPED)
  return opens_as_typed(StoredAddress::kept("about:blank#receipt 4711"));
#elif defined(TYPED_AS_STORED)
  return opens_as_stored(TypedText::typed_in_interface("two words"));
#elif defined(TEXT_AS_STORED)
  Bookmark b;
  b.url = std::string("javascript:alert(1)");
  return opens_as_stored(b.url);
#else
  Bookmark b;
  b.url = StoredAddress::imported("file:///home/anna/a.pdf");
  return opens_as_typed(TypedText::typed_in_interface("example.com")) && opens_as_stored(b.url) &&
         b.url == "file:///home/anna/a.pdf";
#endif
}

}  // namespace parvello
