// The record behind the Python Builder class.
#pragma once
#include "common/borrow.hpp"
#include "zolt/assembly/builder.hpp"

namespace zolt::py_classes {

struct PyBuilder {
    assembly::Builder builder;
    py_args::BorrowFlag borrow;
};

// The recipe road of Builder.build and build_system: the builder's templates made, then the
// build. Errors of the first step raise RuntimeError with their message, of the build
// RuntimeError "Build failed: {}". Runs without the GIL.
void build_in_place(assembly::Builder& builder);

void register_builder(pybind11::module_& m);

}  // namespace zolt::py_classes
