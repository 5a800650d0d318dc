// The stand-in against facts of the engine that the library's behaviour and the other tests rely
// on: how printerr renders values, which hashes the engine accepts, what an unknown name gets.
#include <corvane_host/testing.h>

#include <string>
#include <vector>

using namespace corvane_host;

namespace {

// Looks engine functions up by name, as an extension does, and calls them through their C types.
// GoogleTest builds a new fixture for each test, so every test has its own engine.
class StandInTest : public ::testing::Test {
protected:
	Engine engine;

	// The recorded output is reached through free functions, not through the engine member, so it
	// is cleared here to keep one test's lines out of the next test's expectations.
	void TearDown() override { output::clear_all(); }

	// The cast is unchecked: T has to be the GDExtension type that belongs to p_name, or the call
	// goes through the wrong signature. An unknown name gives null.
	template <typename T>
	T function(const char *p_name) {
		return reinterpret_cast<T>(Engine::get_proc_address(p_name));
	}

	// An engine StringName the way a binding makes one.
	struct Name {
		// Opaque to the tests: the engine constructs the name in these bytes, and calls are handed
		// their address. Eight aligned bytes hold the single pointer that a StringName is on
		// 64-bit builds.
		alignas(8) unsigned char storage[8];
	};
	// The false argument says that p_text is not static, so the name must not depend on that
	// buffer living on.
	Name name(const char *p_text) {
		Name n;
		function<GDExtensionInterfaceStringNameNewWithLatin1Chars>("string_name_new_with_latin1_chars")(n.storage, p_text, false);
		return n;
	}
};

} // namespace

// Variant::stringify, which printerr applies to each piece: ustring.cpp's num_real and itos.
TEST_F(StandInTest, PrinterrRendersValuesAsTheEngine) {
	// Whole reals keep a ".0", which sets Value(2.0) apart from an integer. A third stops after 14
	// decimals, and 0.0000001 is written out without an exponent. A string is bare on its own but
	// quoted inside an array.
	const std::vector<std::pair<Value, std::string>> cases = {
		{ Value(1.5), "1.5" },
		{ Value(2.0), "2.0" },
		{ Value(10.0), "10.0" },
		{ Value(-3.0), "-3.0" },
		{ Value(0.1), "0.1" },
		{ Value(-0.25), "-0.25" },
		{ Value(1.0 / 3.0), "0.33333333333333" },
		{ Value(123.456), "123.456" },
		{ Value(36000.001), "36000.001" },
		{ Value(0.0000001), "0.0000001" },
		{ Value(int64_t(-132)), "-132" },
		{ Value(int64_t(0)), "0" },
		{ Value(true), "true" },
		{ Value(), "<null>" },
		{ Value("a path/with spaces.opus"), "a path/with spaces.opus" },
		{ Value::string_name("AudioStream"), "AudioStream" },
		{ Value(std::vector<uint8_t>{ 1, 2, 255 }), "[1, 2, 255]" },
		{ Value(std::vector<std::string>{ "opus" }), "[\"opus\"]" },
	};
	for (const auto &c : cases) {
		EXPECT_EQ(c.first.stringify(), c.second);
	}
}

TEST_F(StandInTest, PrinterrJoinsItsPiecesWithNothingBetween) {
	auto get = function<GDExtensionInterfaceVariantGetPtrUtilityFunction>("variant_get_ptr_utility_function");
	Name printerr = name("printerr");
	// The engine hands out a utility function only for the hash of its signature, so name and
	// number have to match.
	GDExtensionPtrUtilityFunction call = get(printerr.storage, 2648703342);
	ASSERT_NE(call, nullptr);
	const Value a("Class: seek failed at "), b(1.5), c(" s");
	const GDExtensionConstTypePtr args[] = { a.variant_ptr(), b.variant_ptr(), c.variant_ptr() };
	// printerr returns nothing, hence the null result pointer. It takes any number of arguments,
	// so the count must equal the length of args.
	call(nullptr, args, 3);
	// Three pieces make one recorded line. The spaces in it come from the strings themselves.
	EXPECT_EQ(output::printerr_lines(), std::vector<std::string>{ "Class: seek failed at 1.5 s" });
}

// ClassDB::get_method_with_compatibility and the two messages of gdextension_classdb_get_method_bind.
TEST_F(StandInTest, MethodBindsAreFoundOnlyByTheEnginesOrACompatibilityHash) {
	auto get = function<GDExtensionInterfaceClassdbGetMethodBind>("classdb_get_method_bind");
	struct Case {
		const char *class_name;
		const char *method;
		int64_t hash;
		bool found;
		std::string error;
	};
	// The refused rows fail in different ways: emit_changed exists but its hash is one too high
	// (3218959717 for 3218959716), while no_such_method has no bind at all, whatever the hash.
	// Each has its own message.
	const std::vector<Case> cases = {
		{ "Resource", "emit_changed", 3218959716, true, "" },
		{ "AudioStreamPlaybackResampled", "begin_resample", 3218959716, true, "" },
		{ "ResourceLoader", "load", 3358495409, true, "" },
		{ "ResourceLoader", "load", 2622212233, true, "" }, // a compatibility hash
		{ "AudioStream", "init_ref", 2240911060, true, "" }, // inherited from RefCounted
		{ "Resource", "emit_changed", 3218959717, false, "Method 'Resource.emit_changed' has changed and no compatibility fallback has been provided. Please open an issue." },
		{ "Resource", "no_such_method", 3218959716, false, "Parameter \"mb\" is null." },
	};
	for (const Case &c : cases) {
		SCOPED_TRACE(std::string(c.class_name) + "." + c.method);
		Name class_name = name(c.class_name);
		Name method = name(c.method);
		EXPECT_EQ(get(class_name.storage, method.storage, c.hash) != nullptr, c.found);
		// An empty error in the table means that nothing may be logged, so a successful lookup
		// must also be silent.
		EXPECT_EQ(output::engine_errors(), c.error.empty() ? std::vector<std::string>() : std::vector<std::string>{ c.error });
		// Cleared on every round, because the check above compares the whole list and would
		// otherwise see the errors of earlier cases.
		output::clear_all();
	}
}

TEST_F(StandInTest, BuiltinAndUtilityLookupsRefuseAnyOtherHash) {
	auto builtin = function<GDExtensionInterfaceVariantGetPtrBuiltinMethod>("variant_get_ptr_builtin_method");
	auto utility = function<GDExtensionInterfaceVariantGetPtrUtilityFunction>("variant_get_ptr_utility_function");
	Name get_extension = name("get_extension");
	Name printerr = name("printerr");
	// Each lookup is tried with the right hash and then with one a single step higher, so a near
	// miss is shown to be refused as well.
	EXPECT_NE(builtin(GDEXTENSION_VARIANT_TYPE_STRING, get_extension.storage, 3942272618), nullptr);
	EXPECT_EQ(builtin(GDEXTENSION_VARIANT_TYPE_STRING, get_extension.storage, 3942272619), nullptr);
	EXPECT_NE(utility(printerr.storage, 2648703342), nullptr);
	EXPECT_EQ(utility(printerr.storage, 2648703343), nullptr);
	// Two errors for four lookups: the accepted ones add nothing, and the refused ones appear in
	// call order.
	EXPECT_EQ(output::engine_errors(), (std::vector<std::string>{ "Error getting method get_extension, hash mismatch.", "Error getting utility function printerr, hash mismatch." }));
}

TEST_F(StandInTest, UnknownInterfaceFunctionsAreNullWithTheEnginesError) {
	// Asked directly and not through function(), as there is no function type to cast to.
	EXPECT_EQ(Engine::get_proc_address("no_such_function"), nullptr);
	EXPECT_EQ(output::engine_errors(), std::vector<std::string>{ "Attempt to get non-existent interface function: 'no_such_function'." });
}

// The engine's own loader (text resources) is in the list before any extension's; the binary loader and
// ResourceFormatImporter, which imported files go through, are the real engine's to test.
TEST_F(StandInTest, TheEnginesLoaderListStartsWithItsOwnLoader) {
	const std::vector<Object> loaders = resource_loader::loaders();
	// Asserted, not just expected, because the lines below index the first element.
	ASSERT_EQ(loaders.size(), 1u);
	EXPECT_EQ(loaders[0].get_class(), "ResourceFormatLoader");
	EXPECT_EQ(loaders[0].call_virtual("_get_recognized_extensions").as_strings(), (std::vector<std::string>{ "tres", "tscn" }));
}
