#pragma once
#include <stdexcept>
#include <string>

namespace pavu {

// A failure whose message is meant for the page (often a short Chinese sentence).
// Studio methods throw it; the method table turns it into the call's error text, so
// nothing is thrown across the page boundary.
class Error : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace pavu
