// corvane_macho_signature FILE: checks the ad-hoc code signature of every slice of a Mach-O
// file (thin or universal) without a Mac: the LC_CODE_SIGNATURE blob is a SuperBlob holding a
// CodeDirectory, whose code slots must be the SHA-256 of each page of the slice up to the
// signature, and whose identifier must be the file's name (what ld64 signs the output with).
// macOS refuses to map a library whose pages do not match, arm64 ones always.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

// FIPS 180-4.
class Sha256 {
public:
	// Pads a copy of the input to whole 64-byte blocks, then has compress fold each block into h
	// in order. The result is always 32 bytes, and an empty input still yields one block of
	// padding.
	static std::vector<uint8_t> digest(const uint8_t *p_data, size_t p_size) {
		uint32_t h[8] = { 0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a, 0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19 };
		std::vector<uint8_t> message(p_data, p_data + p_size);
		message.push_back(0x80);
		// Stopping at 56 leaves exactly eight bytes for the length. 55 bytes of input plus the
		// 0x80 fit one block; 56 bytes need zeros up to 120 and so a second block.
		while (message.size() % 64 != 56) {
			message.push_back(0);
		}
		const uint64_t bits = uint64_t(p_size) * 8;
		// The length goes in big-endian and counts the input's bits, without the padding.
		for (int i = 7; i >= 0; i--) {
			message.push_back(uint8_t(bits >> (i * 8)));
		}
		for (size_t block = 0; block < message.size(); block += 64) {
			compress(h, &message[block]);
		}
		std::vector<uint8_t> out;
		for (uint32_t word : h) {
			for (int i = 3; i >= 0; i--) {
				out.push_back(uint8_t(word >> (i * 8)));
			}
		}
		return out;
	}

private:
	// p_n must be 1 to 31: with 0 the left shift would be by 32, which is undefined for a 32-bit
	// value.
	static uint32_t rotr(uint32_t p_x, int p_n) { return (p_x >> p_n) | (p_x << (32 - p_n)); }

	// Updates the eight words of r_h in place, so blocks must arrive in message order. p_block
	// needs 64 readable bytes. The additions rely on unsigned wrap-around modulo 2^32.
	static void compress(uint32_t *r_h, const uint8_t *p_block) {
		static const uint32_t k[64] = {
			0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
			0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
			0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
			0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
			0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
			0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
			0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
			0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2
		};
		uint32_t w[64];
		for (int i = 0; i < 16; i++) {
			w[i] = uint32_t(p_block[i * 4]) << 24 | uint32_t(p_block[i * 4 + 1]) << 16 | uint32_t(p_block[i * 4 + 2]) << 8 | p_block[i * 4 + 3];
		}
		// Each new word draws on those 16, 15, 7 and 2 places back, so the schedule has to be
		// filled upwards.
		for (int i = 16; i < 64; i++) {
			const uint32_t s0 = rotr(w[i - 15], 7) ^ rotr(w[i - 15], 18) ^ (w[i - 15] >> 3);
			const uint32_t s1 = rotr(w[i - 2], 17) ^ rotr(w[i - 2], 19) ^ (w[i - 2] >> 10);
			w[i] = w[i - 16] + s0 + w[i - 7] + s1;
		}
		uint32_t a = r_h[0], b = r_h[1], c = r_h[2], d = r_h[3], e = r_h[4], f = r_h[5], g = r_h[6], h = r_h[7];
		for (int i = 0; i < 64; i++) {
			const uint32_t t1 = h + (rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25)) + ((e & f) ^ (~e & g)) + k[i] + w[i];
			const uint32_t t2 = (rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
			// The words move down one place starting from h, so each is copied before it is
			// overwritten; t1 and t2 were taken from the old values.
			h = g;
			g = f;
			f = e;
			e = d + t1;
			d = c;
			c = b;
			b = a;
			a = t1 + t2;
		}
		const uint32_t add[8] = { a, b, c, d, e, f, g, h };
		// Adding to the previous state, not replacing it, chains this block to the ones before.
		for (int i = 0; i < 8; i++) {
			r_h[i] += add[i];
		}
	}
};

constexpr uint32_t FAT_MAGIC = 0xcafebabe; // big-endian, as are the signature's blobs
constexpr uint32_t MH_MAGIC_64 = 0xfeedfacf; // the slices: little-endian
constexpr uint32_t LC_CODE_SIGNATURE = 0x1d;
constexpr uint32_t CSMAGIC_EMBEDDED_SIGNATURE = 0xfade0cc0;
constexpr uint32_t CSMAGIC_CODEDIRECTORY = 0xfade0c02;
constexpr uint32_t CSSLOT_CODEDIRECTORY = 0;
constexpr uint32_t CS_ADHOC = 0x2;
constexpr uint8_t CS_HASHTYPE_SHA256 = 2;

// A window onto the file's bytes, with offsets counted from base. It holds a reference, so the
// vector must outlive it. The readers do no bounds checks: call has() for the range first.
struct Bytes {
	const std::vector<uint8_t> &data;
	size_t base; // where the slice starts
	size_t size;

	// Subtracting from size avoids the wrap that p_offset + p_count could suffer. With size 100
	// and offset 90, a count of 20 fails because only 10 bytes are left.
	bool has(size_t p_offset, size_t p_count) const { return p_offset <= size && p_count <= size - p_offset; }
	uint32_t be32(size_t p_offset) const {
		const uint8_t *p = &data[base + p_offset];
		return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
	}
	uint32_t le32(size_t p_offset) const {
		const uint8_t *p = &data[base + p_offset];
		return uint32_t(p[3]) << 24 | uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0];
	}
	const uint8_t *at(size_t p_offset) const { return &data[base + p_offset]; }
};

// Used for messages only; an unknown CPU type does not fail the slice.
const char *cpu_name(uint32_t p_cpu) {
	switch (p_cpu) {
		case 0x01000007:
			return "x86_64";
		case 0x0100000c:
			return "arm64";
		default:
			return "unknown";
	}
}

// One slice; prints what it found, returns false on the first fault.
bool check_slice(const Bytes &p_slice, const std::string &p_file_name) {
	if (!p_slice.has(0, 32) || p_slice.le32(0) != MH_MAGIC_64) {
		std::printf("not a 64-bit little-endian Mach-O slice\n");
		return false;
	}
	const char *arch = cpu_name(p_slice.le32(4));
	const uint32_t ncmds = p_slice.le32(16);
	// The load commands follow the 32-byte header, and each one's cmdsize leads to the next.
	size_t command = 32;
	size_t sig_offset = 0, sig_size = 0;
	for (uint32_t i = 0; i < ncmds; i++) {
		if (!p_slice.has(command, 8)) {
			std::printf("%s: load commands run past the file\n", arch);
			return false;
		}
		const uint32_t cmd = p_slice.le32(command);
		const uint32_t cmdsize = p_slice.le32(command + 4);
		// The 16 bytes are the command, its size, then the offset and size of the signature, the
		// offset counted from the start of the slice.
		if (cmd == LC_CODE_SIGNATURE && p_slice.has(command, 16)) {
			sig_offset = p_slice.le32(command + 8);
			sig_size = p_slice.le32(command + 12);
		}
		// A size below 8 cannot cover the command's own two fields, and 0 would read the same
		// command again and again.
		if (cmdsize < 8) {
			std::printf("%s: load command %u has size %u\n", arch, i, cmdsize);
			return false;
		}
		command += cmdsize;
	}
	if (sig_size == 0) {
		std::printf("%s: no LC_CODE_SIGNATURE\n", arch);
		return false;
	}
	// The range and the 12-byte minimum are tested before be32 reads, and they also cover the
	// count read at offset 8.
	if (!p_slice.has(sig_offset, sig_size) || sig_size < 12 || p_slice.be32(sig_offset) != CSMAGIC_EMBEDDED_SIGNATURE) {
		std::printf("%s: the signature at %zu is not an embedded-signature SuperBlob\n", arch, sig_offset);
		return false;
	}
	const uint32_t count = p_slice.be32(sig_offset + 8);
	size_t directory = 0;
	// Index entries are 8 bytes, a slot type and an offset from the start of the SuperBlob: entry
	// 0 sits at 12, entry 1 at 20. The range check ends the loop if count promises more than the
	// slice holds.
	for (uint32_t i = 0; i < count && p_slice.has(sig_offset + 12 + i * 8, 8); i++) {
		if (p_slice.be32(sig_offset + 12 + i * 8) == CSSLOT_CODEDIRECTORY) {
			directory = sig_offset + p_slice.be32(sig_offset + 12 + i * 8 + 4);
		}
	}
	// 0 can stand for not found, since offset 0 holds the Mach-O header. The 44 bytes take in
	// every fixed field read below.
	if (directory == 0 || !p_slice.has(directory, 44) || p_slice.be32(directory) != CSMAGIC_CODEDIRECTORY) {
		std::printf("%s: no CodeDirectory in the signature\n", arch);
		return false;
	}
	const uint32_t flags = p_slice.be32(directory + 12);
	const uint32_t hash_offset = p_slice.be32(directory + 16);
	const uint32_t ident_offset = p_slice.be32(directory + 20);
	const uint32_t code_slots = p_slice.be32(directory + 28);
	const uint32_t code_limit = p_slice.be32(directory + 32);
	const uint8_t hash_size = *p_slice.at(directory + 36);
	const uint8_t hash_type = *p_slice.at(directory + 37);
	const uint8_t page_shift = *p_slice.at(directory + 39);
	// Faults that leave the rest readable only clear ok, so several can be reported in one run;
	// those that would make the page hashing meaningless return at once.
	bool ok = true;

	std::string identifier;
	// The name ends at a zero byte or, failing that, at the end of the slice.
	for (size_t i = directory + ident_offset; p_slice.has(i, 1) && *p_slice.at(i) != 0; i++) {
		identifier += char(*p_slice.at(i));
	}
	if (identifier != p_file_name) {
		std::printf("%s: signed as '%s', not as the file's name '%s'\n", arch, identifier.c_str(), p_file_name.c_str());
		ok = false;
	}
	if (!(flags & CS_ADHOC)) {
		std::printf("%s: not an ad-hoc signature (flags 0x%x)\n", arch, flags);
		ok = false;
	}
	// The comparison below reads hash_size bytes from a 32-byte digest, so no other size may pass.
	if (hash_type != CS_HASHTYPE_SHA256 || hash_size != 32) {
		std::printf("%s: hash type %u of %u bytes; expected SHA-256\n", arch, hash_type, hash_size);
		return false;
	}
	// Everything before the signature is covered.
	if (code_limit != sig_offset) {
		std::printf("%s: the signature covers %u bytes, the signature starts at %zu\n", arch, code_limit, sig_offset);
		ok = false;
	}
	if (page_shift == 0 || page_shift > 16) {
		std::printf("%s: page size 2^%u\n", arch, page_shift);
		return false;
	}
	const size_t page = size_t(1) << page_shift;
	// The slot count is rounded up: 10000 bytes in pages of 4096 need 3. Together with the range
	// checks on the hashes and the code, this lets the loop below read without further checks.
	if (code_slots != (code_limit + page - 1) / page || !p_slice.has(directory + hash_offset, size_t(code_slots) * hash_size) ||
			!p_slice.has(0, code_limit)) {
		std::printf("%s: %u code slots do not fit %u bytes in pages of %zu\n", arch, code_slots, code_limit, page);
		return false;
	}
	uint32_t bad = 0;
	for (uint32_t i = 0; i < code_slots; i++) {
		const size_t start = size_t(i) * page;
		// The last page is hashed at its real length, without padding: 1808 bytes in the example
		// of 10000.
		const size_t length = std::min(page, size_t(code_limit) - start);
		const std::vector<uint8_t> hash = Sha256::digest(p_slice.at(start), length);
		if (std::memcmp(hash.data(), p_slice.at(directory + hash_offset + size_t(i) * hash_size), hash_size) != 0) {
			// Only the first five bad pages are listed, but all are counted for the summary.
			if (bad < 5) {
				std::printf("%s: page %u (bytes %zu to %zu) does not match its hash\n", arch, i, start, start + length);
			}
			bad++;
		}
	}
	if (bad) {
		std::printf("%s: %u of %u pages do not match\n", arch, bad, code_slots);
		ok = false;
	}
	if (ok) {
		std::printf("%s: ad-hoc signature '%s', %u pages of %zu bytes, SHA-256 hashes match\n", arch, identifier.c_str(),
				code_slots, page);
	}
	return ok;
}

} // namespace

int main(int argc, char **argv) {
	if (argc != 2) {
		std::fprintf(stderr, "usage: %s MACH-O-FILE\n", argv[0]);
		return 2;
	}
	std::ifstream in(argv[1], std::ios::binary);
	if (!in) {
		std::fprintf(stderr, "%s: cannot read %s\n", argv[0], argv[1]);
		return 2;
	}
	const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	std::string file_name = argv[1];
	// Without a slash, find_last_of returns npos, and adding 1 wraps to 0, which keeps the whole
	// name.
	file_name = file_name.substr(file_name.find_last_of('/') + 1);

	const Bytes file = { data, 0, data.size() };
	if (!file.has(0, 8)) {
		std::printf("%s: too short for Mach-O\n", argv[1]);
		return 1;
	}
	bool ok = true;
	if (file.be32(0) == FAT_MAGIC) {
		const uint32_t slices = file.be32(4);
		for (uint32_t i = 0; i < slices; i++) {
			// Entries are 20 bytes after an 8-byte header, so slice 1 is described at 28; its
			// offset and size are at 8 and 12 within the entry.
			const size_t entry = 8 + size_t(i) * 20;
			if (!file.has(entry, 20) || !file.has(file.be32(entry + 8), file.be32(entry + 12))) {
				std::printf("slice %u lies outside the file\n", i);
				return 1;
			}
			// check_slice stands left of && so that later slices are still checked and printed
			// after one has failed.
			ok = check_slice({ data, file.be32(entry + 8), file.be32(entry + 12) }, file_name) && ok;
		}
	} else {
		ok = check_slice(file, file_name);
	}
	// 1 means the check failed; 2 is kept for wrong usage or an unreadable file.
	return ok ? 0 : 1;
}
