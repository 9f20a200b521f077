// The module's interface declared once: every class, function, method and property with its
// typed Python signature and its docstring. The argument parser (names, required count,
// defaults), each docstring's text signature and the zolt.pyi stub (python/make_stub.py) are all
// made from these declarations.
#pragma once
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <pybind11/pybind11.h>

namespace zolt::py_api {

enum class Kind { attribute, exception, type, method, static_method, property, function };

struct Declaration {
    const char* qualname;  // "compute_rdf", "System.relax"
    Kind kind;
    const char* params;    // typed parameter list with its parentheses; "" for types and attributes
    const char* returns;   // return annotation; the type of an attribute
    const char* doc;       // docstring body, "" for none
};

// One parameter of a declaration.
struct Parameter {
    std::string name;
    std::string annotation;     // "" when untyped (self)
    std::string default_text;   // Python literal; "" when required
};

// Every declaration, in stub order (api_declarations.cpp).
std::span<const Declaration> all_declarations();

// The declaration of `qualname`; InternalFault when there is none.
const Declaration& declaration(std::string_view qualname);
// Its parameters, without self.
const std::vector<Parameter>& parameters(std::string_view qualname);
// The function's name as its errors report it: the part after the last dot.
std::string_view short_name(std::string_view qualname);

// The docstring pybind11 is given: "name(self, a, b=1)\n--\n\n" + doc, so that
// inspect.signature reads the untyped signature; a type's text signature is its __init__'s.
std::string docstring(std::string_view qualname);

// Every declaration in stub order, as (qualname, kind, params, returns, doc) tuples: the source
// of make_stub.py.
pybind11::list declarations_list();

}  // namespace zolt::py_api
