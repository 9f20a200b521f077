/*
 * Looks up interface declarations by qualified name and derives parameter lists, docstrings and
 * the stub's tuples from them. A lookup goes through a table built once; parsing cuts the typed
 * parameter text into name, annotation and default, and the result is cached for the life of the
 * process. Docstrings are then put together from the parsed parameters, without annotations. The
 * table and the cache hold views and pointers into the declarations, which must therefore live as
 * long as the process.
 */
#include "common/api.hpp"

#include <map>
#include <mutex>

#include "zolt/util/error.hpp"

namespace zolt::py_api {

namespace py = pybind11;

namespace {


// The pieces of a parameter list split at its top-level commas (brackets may hold commas).
std::vector<std::string> top_level_pieces(std::string_view text, char separator) {
    std::vector<std::string> pieces;
    int depth = 0;
    std::string current;
    for (const char c : text) {
        if (c == '[' || c == '(') ++depth;
        if (c == ']' || c == ')') --depth;
        // In "a: Tuple[int, int], b: int" the first comma is met at depth 1 and kept, the second
        // at depth 0 splits. Quotes and braces are not tracked, so a default in a declaration must
        // not hold a bare comma inside them.
        if (c == separator && depth == 0) {
            pieces.push_back(current);
            current.clear();
        } else {
            current += c;
        }
    }
    // An empty rest is dropped, so "()" yields no parameter.
    if (!current.empty()) pieces.push_back(current);
    return pieces;
}

std::string trimmed(std::string_view s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string_view::npos) return "";
    return std::string(s.substr(first, s.find_last_not_of(' ') - first + 1));
}

std::vector<Parameter> parse_parameters(std::string_view params) {
    std::vector<Parameter> out;
    // Guards the unsigned size() - 2 below; types and attributes have "" here.
    if (params.size() < 2) return out;
    for (const std::string& piece : top_level_pieces(params.substr(1, params.size() - 2), ',')) {
        Parameter p;
        std::string head = piece;
        // The default is cut off before the colon is searched, so a colon inside it is not taken
        // for an annotation. "b: int = 1" gives name b, annotation int and default 1. The spaces
        // around "=" are required.
        if (const auto eq = piece.find(" = "); eq != std::string::npos) {
            head = piece.substr(0, eq);
            p.default_text = trimmed(piece.substr(eq + 3));
        }
        if (const auto colon = head.find(':'); colon != std::string::npos) {
            p.annotation = trimmed(head.substr(colon + 1));
            head = head.substr(0, colon);
        }
        p.name = trimmed(head);
        if (p.name != "self") out.push_back(std::move(p));
    }
    return out;
}

const std::map<std::string_view, const Declaration*>& index() {
    static const auto table = [] {
        std::map<std::string_view, const Declaration*> m;
        // emplace keeps the first entry if a name is declared twice.
        for (const Declaration& d : all_declarations()) m.emplace(d.qualname, &d);
        return m;
    }();
    return table;
}

std::string untyped_signature(std::string_view name, const Declaration& d, bool with_self) {
    std::string text = std::string(name) + "(";
    bool first = true;
    if (with_self) {
        // "self", not "$self": pybind11 already marks its functions as bound, and the
        // interpreter would drop the instance twice for a "$self" method.
        text += "self";
        first = false;
    }
    // parameters() leaves self out, which is why it is added above. A parameter without default
    // text is shown bare, as required.
    for (const Parameter& p : parameters(d.qualname)) {
        if (!first) text += ", ";
        first = false;
        text += p.name;
        if (!p.default_text.empty()) text += "=" + p.default_text;
    }
    return text + ")";
}

}  // namespace

const Declaration& declaration(std::string_view qualname) {
    const auto it = index().find(qualname);
    if (it == index().end()) throw InternalFault("no declaration of " + std::string(qualname));
    return *it->second;
}

const std::vector<Parameter>& parameters(std::string_view qualname) {
    static std::mutex lock;
    static std::map<std::string_view, std::vector<Parameter>> parsed;
    const Declaration& d = declaration(qualname);
    const std::lock_guard guard(lock);
    // The key is the declaration's own name, not the caller's view, which may point into a
    // temporary string. Map nodes do not move on insertion, so the returned reference stays valid
    // after the lock is released.
    auto it = parsed.find(d.qualname);
    if (it == parsed.end()) it = parsed.emplace(d.qualname, parse_parameters(d.params)).first;
    return it->second;
}

std::string_view short_name(std::string_view qualname) {
    const auto dot = qualname.rfind('.');
    return dot == std::string_view::npos ? qualname : qualname.substr(dot + 1);
}

std::string docstring(std::string_view qualname) {
    const Declaration& d = declaration(qualname);
    switch (d.kind) {
        case Kind::method:
        case Kind::static_method:
        case Kind::function:
            // Only methods get self; static methods are shown like functions.
            return untyped_signature(short_name(qualname), d, d.kind == Kind::method) + "\n--\n\n" + d.doc;
        case Kind::type: {
            const std::string init = std::string(qualname) + ".__init__";
            // A type without a declared __init__ has no signature to show, only its text.
            if (!index().count(init)) return d.doc;
            return untyped_signature(qualname, declaration(init), false) + "\n--\n\n" + d.doc;
        }
        default: return d.doc;
    }
}

py::list declarations_list() {
    py::list out;
    for (const Declaration& d : all_declarations()) {
        // Indexed by the value of Kind, so the names must keep the order of that enum: Kind::type
        // is 2 and gives "class".
        static constexpr const char* kKinds[] = {"attribute", "exception", "class", "method", "staticmethod",
                                                 "property", "function"};
        out.append(py::make_tuple(d.qualname, kKinds[static_cast<int>(d.kind)], d.params, d.returns, d.doc));
    }
    return out;
}

}  // namespace zolt::py_api
