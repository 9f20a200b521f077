// The Python Builder class: a recipe assembled step by step, built, relaxed and handed out.
#include <pybind11/numpy.h>

#include "common/api.hpp"
#include "common/args.hpp"
#include "common/borrow.hpp"
#include "common/domain_args.hpp"
#include "toolkits/converters.hpp"
#include "common/errors.hpp"
#include "common/host_hooks.hpp"
#include "build/py_builder.hpp"
#include "molecule/py_molecule.hpp"
#include "system/py_system.hpp"
#include "common/relax_args.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/model/template_checks.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using assembly::ComponentConfig;
using assembly::ComponentRole;
using py_args::Params;

namespace {

assembly::Recipe& recipe_of(assembly::Builder& b) {
    if (!b.recipe) b.recipe = assembly::Recipe{};
    return *b.recipe;
}

// Hands Python its own System, so the builder keeps its copy for later relax and get_system calls.
// Raises RuntimeError until a build has stored a system.
py::object system_copy(const assembly::Builder& b) {
    if (!b.system) py_args::raise(PyExc_RuntimeError, "System not built yet");
    System copy = *b.system;
    return py::cast(PySystem::from_core(std::move(copy)));
}

// Builds a template from an N x 3 coordinate array, N element symbols and a list of three-item
// bond tuples. Shapes and lengths are compared before the atoms are filled in, and check_template
// judges the finished result.
MoleculeTemplate template_from_arrays(const std::string& name, py::handle positions, py::handle elements,
                                      py::handle bonds) {
    // The dtype must already be float64: a float32 array or a nested list is refused, not
    // converted. The isinstance test comes first because the other two treat the object as an
    // array.
    if (!py::isinstance<py::array>(positions) ||
        !py::array(py::reinterpret_borrow<py::object>(positions)).dtype().is(py::dtype::of<double>()) ||
        py::array(py::reinterpret_borrow<py::object>(positions)).ndim() != 2) {
        py_args::raise(PyExc_TypeError, "argument 'positions': expected a 2-D float64 NumPy array, got '" +
                                            py_args::type_name(positions) + "'");
    }
    const auto array = py::array_t<double>::ensure(positions);
    const std::vector<std::string> symbols = py_args::to_str_list(elements, "elements");
    std::vector<Bond> bond_list;
    for (const auto& item : py_args::to_items(bonds, "bonds")) {
        if (!PyTuple_Check(item.ptr())) {
            py_args::raise(PyExc_TypeError, "argument 'bonds': '" + py_args::type_name(item) + "' object is not a tuple");
        }
        const auto t = py::reinterpret_borrow<py::tuple>(item);
        if (t.size() != 3) {
            py_args::raise(PyExc_ValueError, "expected a sequence of length 3 (got " + std::to_string(t.size()) + ")");
        }
        // The two endpoints must be non-negative integers and the third item a real number, so (0,
        // 1, 1.5) passes while (0.0, 1, 1) raises TypeError.
        bond_list.push_back({py_args::to_u64(t[0], "bonds"), py_args::to_u64(t[1], "bonds"), py_args::to_f64(t[2], "bonds")});
    }
    const auto rows = static_cast<std::size_t>(array.shape(0));
    // Must precede the loop: unchecked access does no bounds test, so a two-column array would be
    // read past its row.
    if (array.shape(1) != 3) {
        py_args::raise(PyExc_ValueError, "argument 'positions': expected 3 columns (x, y, z), got " +
                                             std::to_string(array.shape(1)));
    }
    // symbols is indexed by row below, so a shorter list would be read past its end.
    if (symbols.size() != rows) {
        py_args::raise(PyExc_ValueError, "add_template got " + std::to_string(rows) + " position rows but " +
                                             std::to_string(symbols.size()) + " elements");
    }
    const auto view = array.unchecked<2>();
    MoleculeTemplate t;
    for (std::size_t i = 0; i < rows; ++i) {
        Atom a;
        a.res_name = name;
        a.element = symbols[i];
        a.atom_type = "XX";
        // Ids are zero-based row numbers: a three-row array gives 0, 1 and 2.
        a.id = i;
        a.position = {view(static_cast<py::ssize_t>(i), 0), view(static_cast<py::ssize_t>(i), 1),
                      view(static_cast<py::ssize_t>(i), 2)};
        t.atoms.push_back(std::move(a));
    }
    t.bonds = std::move(bond_list);
    // Runs last because it needs atoms and bonds together; nothing above compares bond endpoints
    // with the number of rows.
    py_errors::value_error([&] { check_template(t); });
    return t;
}

}  // namespace

// Makes the templates and then builds, in that order, and is shared by Builder.build and the
// build_system function. The two steps are wrapped separately, so only errors from the second
// carry the "Build failed: " prefix. The error wrapper sits outside without_gil so that Python
// errors are raised with the GIL held.
void build_in_place(assembly::Builder& builder) {
    py_errors::with_prefix(PyExc_RuntimeError, "", [&] { py_host::without_gil([&] { builder.make_templates(); }); });
    py_errors::with_prefix(PyExc_RuntimeError, "Build failed: ",
                           [&] { py_host::without_gil([&] { builder.build(); }); });
}

// Binds the recipe methods, which only collect settings, components and templates, and the methods
// that act on the built system. The methods that change the builder hold an exclusive borrow until
// they return. The usual order is settings and components, then build, then relax or get_system.
void register_builder(py::module_& m) {
    py::class_<PyBuilder> cls(m, "Builder", py::is_final(), py_api::docstring("Builder").c_str());
    cls.def(py::init([](const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.__init__", args, kwargs);
        PyBuilder b;
        // Each option is written only when given, so the others keep the recipe's defaults; with
        // none given, no recipe is created yet.
        if (p.given(0)) recipe_of(b.builder).system.cell_shape = py_args::box_size_arg(p[0]);
        if (p.given(1)) recipe_of(b.builder).system.density = py_args::density_arg(p[1]);
        if (p.given(2)) recipe_of(b.builder).system.packing = py_args::packing_arg(p[2]);
        if (p.given(3)) recipe_of(b.builder).system.seed = py_args::to_u64(p[3], "seed");
        if (p.given(4)) recipe_of(b.builder).system.force_field = py_args::force_field_arg(p[4]);
        if (p.given(5)) recipe_of(b.builder).system.charges = py_args::charge_method_arg(p[5]);
        if (p.given(6)) recipe_of(b.builder).system.water_model = py_args::water_model_arg(p[6]);
        return b;
    }), py_api::docstring("Builder.__init__").c_str());
    cls.def("set_cell", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.set_cell", args, kwargs);
        py_args::ExclusiveBorrow borrow(self.borrow);
        const auto box = py_args::box_size_arg(p[0]);
        recipe_of(self.builder).system.cell_shape = box;
    }, py_api::docstring("Builder.set_cell").c_str());
    cls.def("set_density", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.set_density", args, kwargs);
        // Converted before the borrow is taken, so a bad density raises without touching the
        // builder.
        const double density = py_args::density_arg(p[0]);
        py_args::ExclusiveBorrow borrow(self.borrow);
        recipe_of(self.builder).system.density = density;
    }, py_api::docstring("Builder.set_density").c_str());
    cls.def("load_recipe", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.load_recipe", args, kwargs);
        const std::string path = py_args::to_str(p[0], "path");
        py_args::ExclusiveBorrow borrow(self.borrow);
        // Replaces the whole recipe, dropping settings and components added earlier; calls made
        // afterwards extend the loaded one. If loading throws, the assignment does not happen and
        // the old recipe stays.
        self.builder.recipe = py_errors::with_prefix(PyExc_RuntimeError, "Failed to load recipe: ",
                                                     [&] { return assembly::Recipe::from_yaml(path); });
    }, py_api::docstring("Builder.load_recipe").c_str());
    cls.def("add_molecule", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.add_molecule", args, kwargs);
        PyMolecule& molecule = molecule_arg(p[0], "molecule");
        const std::uint64_t count = py_args::to_u64(p[1], "count");
        py_args::ExclusiveBorrow borrow(self.borrow);
        // The molecule is only read, so a shared borrow is enough for it, while the builder is
        // changed and needs the exclusive one.
        py_args::SharedBorrow read(molecule.borrow);
        self.builder.insert_template(molecule.name, molecule.templ);
        ComponentConfig c;
        // The component carries the name its template was inserted under, which ties the two
        // together. Each call appends a component, so adding one molecule twice gives two entries.
        c.name = molecule.name;
        c.role = ComponentRole::Molecule;
        c.count = count;
        c.region = py_args::region_arg(p[2]);
        recipe_of(self.builder).components.push_back(std::move(c));
    }, py_api::docstring("Builder.add_molecule").c_str());
    cls.def("add_molecule_smiles", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.add_molecule_smiles", args, kwargs);
        ComponentConfig c;
        c.name = py_args::to_str(p[0], "name");
        c.role = ComponentRole::Molecule;
        c.count = py_args::to_u64(p[1], "count");
        // Only the SMILES text is recorded; no template is inserted here, unlike in add_molecule.
        // An omitted value stays nullopt.
        c.input.smiles = py_args::to_opt_str(p[2], "smiles");
        c.region = py_args::region_arg(p[3]);
        py_args::ExclusiveBorrow borrow(self.borrow);
        recipe_of(self.builder).components.push_back(std::move(c));
    }, py_api::docstring("Builder.add_molecule_smiles").c_str());
    cls.def("add_polymer", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.add_polymer", args, kwargs);
        ComponentConfig c;
        c.name = py_args::to_str(p[0], "name");
        c.role = ComponentRole::Polymer;
        construct::PolymerParams params;
        // For polymers `count` goes to n_chains, not to the component's own count: count=10 with
        // degree=20 stores 10 chains of degree 20.
        params.n_chains = py_args::to_u64(p[1], "count");
        params.degree = py_args::to_u64(p[2], "degree");
        c.input.smiles = py_args::to_opt_str(p[3], "smiles");
        // The atom indices are optional, so index 0 is a real choice and differs from None.
        params.head_index = py_args::to_opt_u64(p[4], "head");
        params.tail_index = py_args::to_opt_u64(p[5], "tail");
        params.head_leaving_index = py_args::to_opt_u64(p[6], "h_leaving");
        params.tail_leaving_index = py_args::to_opt_u64(p[7], "t_leaving");
        params.tacticity = py_args::tacticity_arg(p[8], "tacticity");
        // Reads params.n_chains, so it must come after the count has been stored.
        params.lengths = py_args::length_distribution_arg(p[9], params.n_chains);
        params.end_groups = py_args::end_groups_arg(p[10]);
        c.polymer_params = params;
        c.region = py_args::region_arg(p[11]);
        py_args::ExclusiveBorrow borrow(self.borrow);
        recipe_of(self.builder).components.push_back(std::move(c));
    }, py_api::docstring("Builder.add_polymer").c_str());
    cls.def("add_template", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.add_template", args, kwargs);
        const std::string name = py_args::to_str(p[0], "name");
        MoleculeTemplate t = template_from_arrays(name, p[1], p[2], p[3]);
        py_args::ExclusiveBorrow borrow(self.borrow);
        // Stores a template but adds no component, so the recipe's component list does not change.
        self.builder.insert_template(name, std::move(t));
    }, py_api::docstring("Builder.add_template").c_str());
    cls.def("add_rdkit_mol", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.add_rdkit_mol", args, kwargs);
        const std::string name = py_args::to_str(p[0], "name");
        py_args::ExclusiveBorrow borrow(self.borrow);
        self.builder.insert_template(name, py_convert::extract_rdkit_template(p[1], name));
    }, py_api::docstring("Builder.add_rdkit_mol").c_str());
    cls.def("build", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.build", args, kwargs);
        // Held while the GIL is released in build_in_place, when other Python threads can run and
        // may reach this same builder.
        py_args::ExclusiveBorrow borrow(self.borrow);
        build_in_place(self.builder);
        return system_copy(self.builder);
    }, py_api::docstring("Builder.build").c_str());
    cls.def("relax", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        const forcefield::UffOptimizer settings = py_args::parse_relax_args("Builder.relax", args, kwargs);
        py_args::ExclusiveBorrow borrow(self.borrow);
        if (!self.builder.system) py_args::raise(PyExc_RuntimeError, "System not built yet");
        // Works on a copy that replaces the stored system only after minimisation returns, so an
        // exception leaves the builder with the system it had. The method returns None; the
        // relaxed result is fetched with get_system, and System objects handed out earlier are
        // separate copies.
        System work = *self.builder.system;
        py_host::without_gil([&] { forcefield::minimize_and_unwrap(work, settings); });
        self.builder.system = std::move(work);
    }, py_api::docstring("Builder.relax").c_str());
    cls.def("get_system", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder.get_system", args, kwargs);
        py_args::SharedBorrow borrow(self.borrow);
        return system_copy(self.builder);
    }, py_api::docstring("Builder.get_system").c_str());
    cls.def("__repr__", [](PyBuilder& self) {
        // Counts recipe entries, not molecules: one add_molecule call with count=500 shows as 1. A
        // missing recipe counts as 0 and is not created.
        const std::size_t n = self.builder.recipe ? self.builder.recipe->components.size() : 0;
        return "<zolt.Builder with " + std::to_string(n) + " components, " +
               (self.builder.system ? "built" : "not built") + ">";
    });
}

}  // namespace zolt::py_classes
