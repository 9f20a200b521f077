// The record behind the Python Builder class.
#pragma once
#include "borrow.hpp"
#include "zolt/assembly/builder.hpp"

namespace zolt::py_classes {

struct PyBuilder {
    assembly::Builder builder;
    py_args::BorrowFlag borrow;
};

void register_builder(pybind11::module_& m);

}  // namespace zolt::py_classes
