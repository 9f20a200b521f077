// The Python Builder class: a recipe assembled step by step, built, relaxed and handed out.
#include <pybind11/numpy.h>

#include "args.hpp"
#include "borrow.hpp"
#include "converters.hpp"
#include "errors.hpp"
#include "host_hooks.hpp"
#include "py_builder.hpp"
#include "py_molecule.hpp"
#include "py_system.hpp"
#include "relax_args.hpp"
#include "zolt/forcefield/relaxation.hpp"
#include "zolt/util/random.hpp"

namespace zolt::py_classes {

namespace py = pybind11;
using assembly::ComponentConfig;
using assembly::ComponentRole;
using py_args::Params;
using py_args::signature_doc;

namespace {

// Makes an empty recipe on first use, so the setters and add_ methods work on a fresh Builder.
// Code that only reads, such as __repr__, must test b.recipe instead, or it would create a recipe
// as a side effect. The reference points into the builder.
assembly::Recipe& recipe_of(assembly::Builder& b) {
    if (!b.recipe) b.recipe = assembly::Recipe{};
    return *b.recipe;
}

// The length is checked before any value is converted, so [5, 5] raises ValueError even if an
// entry is not a number. The braced list is evaluated left to right, so the first bad entry is the
// one reported.
std::array<double, 3> box_size_of(py::handle value) {
    const auto items = py_args::to_items(value, "box_size");
    if (items.size() != 3) py_args::raise(PyExc_ValueError, "Box size must be a list of 3 floats");
    return {py_args::to_f64(items[0], "box_size"), py_args::to_f64(items[1], "box_size"),
            py_args::to_f64(items[2], "box_size")};
}

// The match is exact and case-sensitive: "Grid" is refused. No return follows the last line
// because raise always throws.
assembly::Packing packing_of(py::handle value) {
    const std::string mode = py_args::to_str(value, "packing");
    if (mode == "grid") return assembly::Packing::Grid;
    if (mode == "grow") return assembly::Packing::Grow;
    py_args::raise(PyExc_ValueError, "packing must be 'grid' or 'grow' (got '" + mode + "')");
}

// force_field, charges and water_model (arguments 4 to 6); ValueError for an unknown name.
void set_force_field(assembly::Builder& builder, const Params& p) {
    // The numbers are positions in the constructor's parameter list, so reordering that list means
    // changing them here too.
    if (!p.given(4) && !p.given(5) && !p.given(6)) return;  // no recipe made for nothing
    assembly::SystemConfig& config = recipe_of(builder).system;
    // Fields are assigned one by one, so a bad water_model is found after force_field has been
    // stored. That does no harm in the constructor, where the half-filled builder is dropped with
    // the exception. A value that is not a string raises its own Python error in to_str and passes
    // this catch by.
    try {
        if (p.given(4)) config.force_field = assembly::parse_force_field(py_args::to_str(p[4], "force_field"));
        if (p.given(5)) config.charges = forcefield::parse_charge_method(py_args::to_str(p[5], "charges"));
        if (p.given(6)) config.water_model = forcefield::parse_water_model(py_args::to_str(p[6], "water_model"));
    } catch (const Error& e) {
        py_args::raise(PyExc_ValueError, e.what());
    }
}

// Used by both build and get_system. The Python object receives its own copy, so the builder keeps
// its system for a later relax and two calls give two separate objects.
py::object system_copy(const assembly::Builder& b) {
    if (!b.system) py_args::raise(PyExc_RuntimeError, "System not built yet");
    System copy = *b.system;
    return py::cast(PySystem::from_core(std::move(copy)));
}

// Turns the Python arrays into a template without touching a builder, so a bad argument leaves the
// caller's builder as it was. Wrong types raise TypeError, a bond of the wrong length ValueError,
// and shapes that do not fit together InternalFault.
MoleculeTemplate template_from_arrays(const std::string& name, py::handle positions, py::handle elements,
                                      py::handle bonds) {
    // The order of the tests matters: py::array() would convert a list into an array, so the
    // isinstance test has to stop that first. Nothing is cast either: a float32 array or a list of
    // lists is refused.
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
        // Each bond must be a real tuple; the list [0, 1, 1.0] is refused although it has three
        // entries.
        if (!PyTuple_Check(item.ptr())) {
            py_args::raise(PyExc_TypeError, "argument 'bonds': '" + py_args::type_name(item) + "' object is not a tuple");
        }
        const auto t = py::reinterpret_borrow<py::tuple>(item);
        // The size is tested before t[0] to t[2] are read. (0, 1) raises "expected a sequence of
        // length 3 (got 2)".
        if (t.size() != 3) {
            py_args::raise(PyExc_ValueError, "expected a sequence of length 3 (got " + std::to_string(t.size()) + ")");
        }
        // The first two entries must be non-negative integers, while the third is a double, so 1.5
        // is kept as it is.
        bond_list.push_back({py_args::to_u64(t[0], "bonds"), py_args::to_u64(t[1], "bonds"), py_args::to_f64(t[2], "bonds")});
    }
    const auto rows = static_cast<std::size_t>(array.shape(0));
    // Columns after the third are ignored, so an array of shape (10, 4) is accepted and its last
    // column is not read.
    if (array.shape(1) < 3) throw InternalFault("positions need at least three columns");
    // The loop below reads symbols[i] for every row, so a short list would be read past its end.
    // With 3 rows, 2 elements raise the fault, while 4 pass and the last one is unused.
    if (symbols.size() < rows) {
        throw InternalFault("add_template got " + std::to_string(rows) + " position rows but " +
                            std::to_string(symbols.size()) + " elements");
    }
    // unchecked access tests no bounds. It relies on the checks above for two dimensions and at
    // least three columns.
    const auto view = array.unchecked<2>();
    MoleculeTemplate t;
    for (std::size_t i = 0; i < rows; ++i) {
        Atom a;
        a.res_name = name;
        a.element = symbols[i];
        a.atom_type = "XX";
        // Ids count from 0 and equal the row number, so atom i of the template is row i of
        // positions.
        a.id = i;
        a.position = {view(static_cast<py::ssize_t>(i), 0), view(static_cast<py::ssize_t>(i), 1),
                      view(static_cast<py::ssize_t>(i), 2)};
        t.atoms.push_back(std::move(a));
    }
    t.bonds = std::move(bond_list);
    return t;
}

}  // namespace

// The methods take raw args and kwargs and leave the parsing to Params, so argument errors are
// worded in one place. A new method should parse its arguments, take the borrow on self.borrow and
// only then change the builder.
void register_builder(py::module_& m) {
    // is_final stops Python code from subclassing Builder. The "--" line after the signature is
    // the mark by which Python splits the text signature from the docstring.
    py::class_<PyBuilder> cls(m, "Builder", py::is_final(),
                              "Builder(box_size=None, density=None, packing='grid', seed=None, force_field='uff', "
                              "charges='am1bcc', water_model='tip3p')\n--\n\n");
    cls.def(py::init([](const py::args& args, const py::kwargs& kwargs) {
        Params p("Builder", {"box_size", "density", "packing", "seed", "force_field", "charges", "water_model"}, 0, args,
                 kwargs);
        PyBuilder b;
        // Each setting is written only if its argument was given, so Builder() holds no recipe at
        // all and the defaults named in the signature must agree with those of the assembly types.
        if (p.given(0)) recipe_of(b.builder).system.cell_shape = box_size_of(p[0]);
        if (p.given(1)) recipe_of(b.builder).system.density = py_args::to_f64(p[1], "density");
        if (p.given(2)) recipe_of(b.builder).system.packing = packing_of(p[2]);
        if (p.given(3)) {
            const std::uint64_t seed = py_args::to_u64(p[3], "seed");
            // The seed goes to two places: into the recipe, and at once into the generator, which
            // lives outside this builder. Making a second seeded Builder therefore restarts that
            // generator.
            recipe_of(b.builder).system.seed = seed;
            // Templates made from SMILES before the build draw from the generator too.
            util::thread_rng().seed(seed);
        }
        set_force_field(b.builder, p);
        return b;
    }), signature_doc("__init__($self, box_size=None, density=None, packing='grid', seed=None, force_field='uff', "
                      "charges='am1bcc', water_model='tip3p')").c_str());
    cls.def("set_cell", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("set_cell", {"box_size"}, 1, args, kwargs);
        py_args::ExclusiveBorrow borrow(self.borrow);
        // The whole box is converted before recipe_of is called, so a bad value changes nothing.
        // Only the recipe is altered: a system already built keeps its cell until the next build.
        const auto box = box_size_of(p[0]);
        recipe_of(self.builder).system.cell_shape = box;
    }, signature_doc("set_cell($self, box_size)").c_str());
    cls.def("set_density", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("set_density", {"density"}, 1, args, kwargs);
        // Converted before the borrow is taken, because __float__ of the argument may run Python
        // code that calls this same builder.
        const double density = py_args::to_f64(p[0], "density");
        py_args::ExclusiveBorrow borrow(self.borrow);
        recipe_of(self.builder).system.density = density;
    }, signature_doc("set_density($self, density)").c_str());
    cls.def("load_recipe", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("load_recipe", {"path"}, 1, args, kwargs);
        const std::string path = py_args::to_str(p[0], "path");
        py_args::ExclusiveBorrow borrow(self.borrow);
        // The loaded recipe replaces the current one completely, with the components and settings
        // made so far, so set_density has to come after load_recipe to have an effect. If the file
        // fails to load, the assignment is not reached and the old recipe stays.
        self.builder.recipe = py_errors::with_prefix(PyExc_RuntimeError, "Failed to load recipe: ",
                                                     [&] { return assembly::Recipe::from_yaml(path); });
    }, signature_doc("load_recipe($self, path)").c_str());
    cls.def("add_molecule", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("add_molecule", {"molecule", "count"}, 2, args, kwargs);
        PyMolecule& molecule = molecule_arg(p[0], "molecule");
        const std::uint64_t count = py_args::to_u64(p[1], "count");
        py_args::ExclusiveBorrow borrow(self.borrow);
        // The molecule is a separate Python object with its own flag; the shared borrow covers the
        // reading of its name and template below.
        py_args::SharedBorrow read(molecule.borrow);
        // Template and component are tied together by the name alone, so both must use
        // molecule.name. Calling this twice appends two components.
        self.builder.insert_template(molecule.name, molecule.templ);
        ComponentConfig c;
        c.name = molecule.name;
        c.role = ComponentRole::Molecule;
        c.count = count;
        recipe_of(self.builder).components.push_back(std::move(c));
    }, signature_doc("add_molecule($self, molecule, count)").c_str());
    cls.def("add_molecule_smiles", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("add_molecule_smiles", {"name", "count", "smiles"}, 2, args, kwargs);
        ComponentConfig c;
        c.name = py_args::to_str(p[0], "name");
        c.role = ComponentRole::Molecule;
        c.count = py_args::to_u64(p[1], "count");
        // The SMILES text is only stored here; build makes the template from it through
        // make_smiles_templates. None leaves the field empty, and the component then carries just
        // its name and count.
        c.input.smiles = py_args::to_opt_str(p[2], "smiles");
        py_args::ExclusiveBorrow borrow(self.borrow);
        recipe_of(self.builder).components.push_back(std::move(c));
    }, signature_doc("add_molecule_smiles($self, name, count, smiles=None)").c_str());
    cls.def("add_polymer", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("add_polymer",
                 {"name", "count", "degree", "smiles", "head", "tail", "h_leaving", "t_leaving", "tacticity"}, 3, args,
                 kwargs);
        ComponentConfig c;
        c.name = py_args::to_str(p[0], "name");
        c.role = ComponentRole::Polymer;
        construct::PolymerParams params;
        // For a polymer the count goes into n_chains and c.count keeps its default, unlike the
        // molecule methods. count=10 with degree=50 is stored as n_chains 10 and degree 50.
        params.n_chains = py_args::to_u64(p[1], "count");
        params.degree = py_args::to_u64(p[2], "degree");
        c.input.smiles = py_args::to_opt_str(p[3], "smiles");
        // None stays an empty optional, which differs from 0, a valid index. The four indices keep
        // the order head, tail, head leaving, tail leaving.
        params.head_index = py_args::to_opt_u64(p[4], "head");
        params.tail_index = py_args::to_opt_u64(p[5], "tail");
        params.head_leaving_index = py_args::to_opt_u64(p[6], "h_leaving");
        params.tail_leaving_index = py_args::to_opt_u64(p[7], "t_leaving");
        params.tacticity = tacticity_arg(p[8], "tacticity");
        c.polymer_params = params;
        py_args::ExclusiveBorrow borrow(self.borrow);
        recipe_of(self.builder).components.push_back(std::move(c));
    }, signature_doc("add_polymer($self, name, count, degree, smiles=None, head=None, tail=None, h_leaving=None, "
                     "t_leaving=None, tacticity=None)").c_str());
    cls.def("add_template", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("add_template", {"name", "positions", "elements", "bonds"}, 4, args, kwargs);
        const std::string name = py_args::to_str(p[0], "name");
        // Built before the borrow is taken, since reading the sequences may run Python code. Only
        // a template is added: the recipe's component list is left alone.
        MoleculeTemplate t = template_from_arrays(name, p[1], p[2], p[3]);
        py_args::ExclusiveBorrow borrow(self.borrow);
        self.builder.insert_template(name, std::move(t));
    }, signature_doc("add_template($self, name, positions, elements, bonds)").c_str());
    cls.def("add_rdkit_mol", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("add_rdkit_mol", {"name", "mol"}, 2, args, kwargs);
        const std::string name = py_args::to_str(p[0], "name");
        py_args::ExclusiveBorrow borrow(self.borrow);
        // Like add_template, this registers a template under the name and adds no component.
        self.builder.insert_template(name, py_convert::extract_rdkit_template(p[1], name));
    }, signature_doc("add_rdkit_mol($self, name, mol)").c_str());
    cls.def("build", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("build", {}, 0, args, kwargs);
        // Taken before the GIL is released and held until the copy is made, so the flag marks the
        // builder as in use while other Python threads can run.
        py_args::ExclusiveBorrow borrow(self.borrow);
        // Has to come before build(), which needs the templates. Its errors do not carry the
        // "Build failed: " prefix.
        py_host::without_gil([&] { self.builder.make_smiles_templates(); });
        // with_prefix stands outside without_gil, so an exception has already left the GIL-free
        // block when it is turned into a Python error.
        py_errors::with_prefix(PyExc_RuntimeError, "Build failed: ",
                               [&] { py_host::without_gil([&] { self.builder.build(); }); });
        return system_copy(self.builder);
    }, signature_doc("build($self)").c_str());
    cls.def("relax", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        const forcefield::UffOptimizer settings = py_args::parse_relax_args("relax", args, kwargs);
        py_args::ExclusiveBorrow borrow(self.borrow);
        if (!self.builder.system) py_args::raise(PyExc_RuntimeError, "System not built yet");
        // The relaxation works on a copy that replaces the system only on success; if it throws,
        // the builder still holds the unrelaxed system.
        System work = *self.builder.system;
        py_host::without_gil([&] { forcefield::minimize_and_unwrap(work, settings); });
        self.builder.system = std::move(work);
    }, signature_doc((std::string("relax($self, ") + py_args::kRelaxSignatureTail).c_str()).c_str());
    cls.def("get_system", [](PyBuilder& self, const py::args& args, const py::kwargs& kwargs) {
        Params p("get_system", {}, 0, args, kwargs);
        py_args::SharedBorrow borrow(self.borrow);
        return system_copy(self.builder);
    }, signature_doc("get_system($self)").c_str());
    cls.def("__repr__", [](PyBuilder& self) {
        // Works on a fresh builder too: without a recipe it counts 0 and prints "<zolt.Builder
        // with 0 components, not built>". "built" means that a system is held.
        const std::size_t n = self.builder.recipe ? self.builder.recipe->components.size() : 0;
        return "<zolt.Builder with " + std::to_string(n) + " components, " +
               (self.builder.system ? "built" : "not built") + ">";
    });
}

}  // namespace zolt::py_classes
