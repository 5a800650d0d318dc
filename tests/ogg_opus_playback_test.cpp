// AudioStreamPlaybackOggOpus driven the way the engine drives it: _instantiate_playback, _start,
// _mix_resampled on the audio thread's behalf (directly, and through the engine's resampler),
// seeks, loops, and what it does with data that is damaged or lies.

#include "support/decoded_frames.h"
#include "support/opus_fixture.h"
#include "support/streams.h"
#include "support/watchdog.h"

#include <corvane_host/audio_frame.h>
#include <corvane_host/player.h>
#include <corvane_host/testing.h>

#include <gtest/gtest.h>

#include <opus/opusfile.h>

#include <cstdint>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using corvane_host::AudioFrame;
using corvane_host::Object;
using corvane_host::Player;
using corvane_host::Value;
namespace audio_server = corvane_host::audio_server;
namespace output = corvane_host::output;

namespace {

// Equal to the reference's frames, within what the library's builds of libopus may differ by.
::testing::AssertionResult same_frames(const Frames &p_got, const Frames &p_want) {
	return frames_within(p_got, p_want, OPUS_DECODE_TOLERANCE);
}

OpusFixtureOptions fixture(int p_channels, int64_t p_samples) {
	OpusFixtureOptions options;
	options.channels = p_channels;
	options.samples = p_samples;
	return options;
}

std::vector<uint8_t> mono_file(int64_t p_samples = 96000) {
	return make_opus_fixture(fixture(1, p_samples));
}

class OggOpusPlaybackTest : public corvane_host::EngineTest {
protected:
	static Object make_stream(const std::vector<uint8_t> &p_bytes) {
		return ::make_stream("AudioStreamOggOpus", p_bytes);
	}
	// A playback of the bytes, started at p_from.
	static Object start(const std::vector<uint8_t> &p_bytes, double p_from = 0.0, bool p_loop = false, double p_loop_offset = 0.0) {
		Object stream = make_stream(p_bytes);
		stream.call("set_loop", p_loop);
		stream.call("set_loop_offset", p_loop_offset);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", p_from);
		return playback;
	}
};

struct DecodeCase {
	const char *name;
	std::vector<uint8_t> (*bytes)();
	int request; // frames per _mix_resampled call
	int holes; // holes the reference decoder steps over
};

std::vector<uint8_t> stereo_file() {
	return make_opus_fixture(fixture(2, 72000));
}
std::vector<uint8_t> surround_file() {
	return make_opus_fixture(fixture(6, 48000));
}
std::vector<uint8_t> chained_file() {
	return make_chained_opus_fixture({ fixture(1, 30000), fixture(2, 40000) });
}
// Three seconds with the second audio page taken out.
std::vector<uint8_t> file_with_hole() {
	const std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 144000));
	return opus_fixture_without_page(bytes, 3);
}

void PrintTo(const DecodeCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

class OggOpusDecodeTest : public OggOpusPlaybackTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(OggOpusDecodeTest, DeliversWhatOpusfileDecodesThenStops) {
	const DecodeCase &c = GetParam();
	const std::vector<uint8_t> bytes = c.bytes();
	int holes = 0;
	const Frames want = opus_reference_decode(bytes, 0, &holes);
	ASSERT_EQ(holes, c.holes);
	ASSERT_GT(want.size(), RESAMPLER_BLOCK);

	Object playback = start(bytes);
	ASSERT_TRUE(playing(playback));
	const Frames got = mix_to_end(playback, c.request);

	EXPECT_TRUE(same_frames(got, slice(want, RESAMPLER_BLOCK)));
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, c.request).size(), 0u);
	EXPECT_EQ(loops(playback), 0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Files, OggOpusDecodeTest,
		::testing::Values(
				// Requests beyond one 4096-frame read span several reads and many packets.
				DecodeCase{ "mono", [] { return mono_file(); }, 5000, 0 },
				DecodeCase{ "stereo", stereo_file, 4096, 0 },
				DecodeCase{ "surround_5_1", surround_file, 9000, 0 },
				DecodeCase{ "chained", chained_file, 3000, 0 },
				DecodeCase{ "hole", file_with_hole, 1024, 1 }),
		[](const ::testing::TestParamInfo<DecodeCase> &p_info) { return std::string(p_info.param.name); });

TEST_F(OggOpusPlaybackTest, MonoComesOutOnBothSides) {
	Object playback = start(mono_file(48000));
	const Frames got = mix_to_end(playback, 4096);
	ASSERT_FALSE(got.empty());
	size_t differing = 0;
	for (const AudioFrame &frame : got) {
		differing += frame.left != frame.right;
	}
	EXPECT_EQ(differing, 0u);
}

TEST_F(OggOpusPlaybackTest, SurroundIsDownmixedToStereo) {
	// The fixture scales channel c by 1 / (c + 1), so a downmix differs on the two sides.
	const std::vector<uint8_t> bytes = surround_file();
	Object stream = make_stream(bytes);
	EXPECT_EQ(stream.call("get_channel_count").as_int(), 6);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	const Frames got = mix(playback, 20000);
	EXPECT_TRUE(same_frames(got, slice(opus_reference_decode(bytes), RESAMPLER_BLOCK, 20000)));
}

TEST_F(OggOpusPlaybackTest, ChainedFilePlaysBothLinks) {
	const std::vector<uint8_t> bytes = chained_file();
	Object stream = make_stream(bytes);
	EXPECT_DOUBLE_EQ(stream.call_virtual("_get_length").as_float(), 70000 / 48000.0);
	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	const Frames got = mix_to_end(playback, 8192);
	EXPECT_EQ(got.size() + RESAMPLER_BLOCK, 70000u);
	EXPECT_FALSE(playing(playback));
}

TEST_F(OggOpusPlaybackTest, CallThatReachesTheEndReturnsWhatWasLeft) {
	Object playback = start(mono_file(96000));
	const size_t before_end = 96000 - RESAMPLER_BLOCK - 6000;
	EXPECT_EQ(mix(playback, static_cast<int>(before_end)).size(), before_end);
	EXPECT_TRUE(playing(playback));

	EXPECT_EQ(mix(playback, 10000).size(), 6000u);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, 10000).size(), 0u);
	EXPECT_EQ(output::take_printerr(), Lines());
}

struct LoopCase {
	const char *name;
	double loop_offset;
};

void PrintTo(const LoopCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

class OggOpusLoopTest : public OggOpusPlaybackTest, public ::testing::WithParamInterface<LoopCase> {};

TEST_P(OggOpusLoopTest, WrapsInsideTheCallAndCountsTheLoop) {
	const std::vector<uint8_t> bytes = mono_file(96000);
	const Frames whole = opus_reference_decode(bytes);
	const int64_t offset_sample = static_cast<int64_t>(48000.0 * GetParam().loop_offset);
	const Frames after_wrap = opus_reference_decode(bytes, offset_sample);

	Object playback = start(bytes, 0.0, true, GetParam().loop_offset);
	const size_t before_end = whole.size() - RESAMPLER_BLOCK - 1000;
	ASSERT_EQ(mix(playback, static_cast<int>(before_end)).size(), before_end);
	EXPECT_EQ(loops(playback), 0);

	const Frames got = mix(playback, 5000);
	ASSERT_EQ(got.size(), 5000u);
	EXPECT_TRUE(playing(playback));
	EXPECT_EQ(loops(playback), 1);
	EXPECT_TRUE(same_frames(slice(got, 0, 1000), slice(whole, whole.size() - 1000)));
	// The first frame after the wrap is the sample at the offset.
	EXPECT_TRUE(same_frames(slice(got, 1000), slice(after_wrap, 0, 4000)));
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Offsets, OggOpusLoopTest,
		::testing::Values(LoopCase{ "from_the_start", 0.0 }, LoopCase{ "from_half_a_second", 0.5 }),
		[](const ::testing::TestParamInfo<LoopCase> &p_info) { return std::string(p_info.param.name); });

TEST_F(OggOpusPlaybackTest, ShortLoopWrapsManyTimesInOneCall) {
	Object playback = start(mono_file(2000), 0.0, true, 0.0);
	EXPECT_EQ(mix(playback, 20000).size(), 20000u);
	EXPECT_EQ(loops(playback), 10);
	EXPECT_TRUE(playing(playback));
}

struct SeekCase {
	const char *name;
	double target;
	double position_after; // -1: unchanged
	Lines lines;
};

void PrintTo(const SeekCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

class OggOpusSeekTest : public OggOpusPlaybackTest, public ::testing::WithParamInterface<SeekCase> {};

TEST_P(OggOpusSeekTest, ClampsToTheStream) {
	const SeekCase &c = GetParam();
	Object playback = start(mono_file(96000), 1.0);
	mix(playback, 1000);
	const double before = position(playback);

	playback.call_virtual("_seek", c.target);
	EXPECT_DOUBLE_EQ(position(playback), c.position_after < 0.0 ? before : c.position_after);
	EXPECT_EQ(output::take_printerr(), c.lines);
	EXPECT_TRUE(playing(playback));
}

INSTANTIATE_TEST_SUITE_P(Targets, OggOpusSeekTest,
		::testing::Values(
				SeekCase{ "before_the_start", -5.0, 0.0, {} },
				SeekCase{ "inside", 1.5, 1.5, {} },
				SeekCase{ "start", 0.0, 0.0, {} },
				// Past the end the target is the length: the playback stands at its end.
				SeekCase{ "past_the_end", 10.0, 2.0, {} },
				SeekCase{ "at_the_end", 2.0, 2.0, {} }),
		[](const ::testing::TestParamInfo<SeekCase> &p_info) { return std::string(p_info.param.name); });

TEST_F(OggOpusPlaybackTest, SeekThenMixDecodesFromTheTarget) {
	const std::vector<uint8_t> bytes = mono_file(96000);
	Object playback = start(bytes);
	playback.call_virtual("_seek", 1.5);
	EXPECT_DOUBLE_EQ(position(playback), 1.5);
	EXPECT_TRUE(same_frames(mix(playback, 3000), slice(opus_reference_decode(bytes, 72000), 0, 3000)));
	EXPECT_DOUBLE_EQ(position(playback), (72000 + 3000) / 48000.0);
}

TEST_F(OggOpusPlaybackTest, StartResetsTheLoopCountStopAndSeekKeepIt) {
	Object playback = start(mono_file(2000), 0.0, true, 0.0);
	mix(playback, 5000);
	ASSERT_EQ(loops(playback), 2);

	playback.call_virtual("_stop");
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, 100).size(), 0u);
	EXPECT_EQ(loops(playback), 2);
	playback.call_virtual("_seek", 0.01);
	EXPECT_EQ(loops(playback), 2);

	playback.call_virtual("_start", 0.0);
	EXPECT_TRUE(playing(playback));
	EXPECT_EQ(loops(playback), 0);
}

TEST_F(OggOpusPlaybackTest, StreamWithoutDataGivesAPlaybackThatNeverPlays) {
	Object stream = Object::create("AudioStreamOggOpus");
	Object playback = make_playback(stream);
	ASSERT_FALSE(playback.is_null());
	EXPECT_EQ(playback.get_class(), "AudioStreamPlaybackOggOpus");

	playback.call_virtual("_start", 0.0);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, 512).size(), 0u);
	playback.call_virtual("_seek", 1.0);
	EXPECT_EQ(position(playback), 0.0);
	EXPECT_EQ(playback.call_virtual("_get_stream_sampling_rate").as_float(), 48000.0);
	EXPECT_EQ(audio_server::begin_resample_count(playback), 0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(OggOpusPlaybackTest, PlaybackCreatedByClassNameHasNothingToPlay) {
	Object playback = Object::create("AudioStreamPlaybackOggOpus");
	playback.call_virtual("_start", 0.0);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(mix(playback, 512).size(), 0u);
	EXPECT_EQ(position(playback), 0.0);
	EXPECT_EQ(playback.call_virtual("_get_stream_sampling_rate").as_float(), 48000.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

TEST_F(OggOpusPlaybackTest, BytesThatDoNotOpenReportAtEveryStart) {
	Object stream = make_stream(not_ogg_opus_bytes());
	output::clear_printerr();
	Object playback = make_playback(stream);
	EXPECT_EQ(output::take_printerr(), Lines{ "AudioStreamPlaybackOggOpus: opusfile open failed: -132" });

	for (int i = 0; i < 2; i++) {
		playback.call_virtual("_start", 0.0);
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(output::take_printerr(), Lines{ "AudioStreamPlaybackOggOpus: opusfile open failed: -132" });
	}
	EXPECT_EQ(mix(playback, 512).size(), 0u);
	EXPECT_EQ(audio_server::begin_resample_count(playback), 0);
}

TEST_F(OggOpusPlaybackTest, MixBeforeStartGivesSilenceAndOfNothingWritesNothing) {
	Object playback = make_playback(make_stream(mono_file(48000)));
	AudioFrame sentinel[4] = { { 7.0f, 7.0f }, { 7.0f, 7.0f }, { 7.0f, 7.0f }, { 7.0f, 7.0f } };
	EXPECT_EQ(playback.call_virtual("_mix_resampled", Value::pointer(sentinel), 4).as_int(), 0);
	for (const AudioFrame &frame : sentinel) {
		EXPECT_EQ(frame.left, 0.0f);
		EXPECT_EQ(frame.right, 0.0f);
	}
	for (AudioFrame &frame : sentinel) {
		frame = { 7.0f, 7.0f };
	}
	playback.call_virtual("_start", 0.0);
	EXPECT_EQ(playback.call_virtual("_mix_resampled", Value::pointer(sentinel), 0).as_int(), 0);
	EXPECT_EQ(playback.call_virtual("_mix_resampled", Value::pointer(sentinel), -4).as_int(), 0);
	for (const AudioFrame &frame : sentinel) {
		EXPECT_EQ(frame.left, 7.0f);
		EXPECT_EQ(frame.right, 7.0f);
	}
}

TEST_F(OggOpusPlaybackTest, ReplacedDataLeavesTheRunningPlaybackItsOwnBytes) {
	const std::vector<uint8_t> first = mono_file(96000);
	Object stream = make_stream(first);
	Object playback = make_playback(stream);
	stream.call("set_data", mono_file(192000));
	EXPECT_EQ(stream.call_virtual("_get_length").as_float(), 4.0);

	playback.call_virtual("_start", 0.0);
	EXPECT_TRUE(same_frames(mix_to_end(playback, 4096), slice(opus_reference_decode(first), RESAMPLER_BLOCK)));
	// The seek limit is the length of the playback's own bytes.
	playback.call_virtual("_seek", 3.0);
	EXPECT_EQ(position(playback), 2.0);
	EXPECT_EQ(output::take_printerr(), Lines());
}

// A wrap that yields no audio ends playback as the end of data without loop would.
struct BoundedWrapCase {
	const char *name;
	std::vector<uint8_t> (*bytes)();
	double loop_offset;
	int loops_after;
};

// Two seconds whose last page claims a granule position one second further: opusfile counts
// three seconds and seeks into the gap, but finds nothing to decode there.
std::vector<uint8_t> file_with_lying_end() {
	std::vector<uint8_t> bytes = mono_file(96000);
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	opus_fixture_set_granule_position(bytes, pages.size() - 1, pages.back().granule_position + 48000);
	return bytes;
}

void PrintTo(const BoundedWrapCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

class OggOpusBoundedWrapTest : public OggOpusPlaybackTest, public ::testing::WithParamInterface<BoundedWrapCase> {};

TEST_P(OggOpusBoundedWrapTest, EndsPlaybackInsteadOfSpinning) {
	const BoundedWrapCase &c = GetParam();
	const Watchdog watchdog;
	Object playback = start(c.bytes(), 0.0, true, c.loop_offset);
	const Frames got = mix_to_end(playback, 4096);
	EXPECT_GT(got.size(), 90000u);
	EXPECT_FALSE(playing(playback));
	EXPECT_EQ(loops(playback), c.loops_after);
	EXPECT_EQ(mix(playback, 4096).size(), 0u);
	EXPECT_EQ(output::take_printerr(), Lines());
}

INSTANTIATE_TEST_SUITE_P(Cases, OggOpusBoundedWrapTest,
		::testing::Values(
				// The wrap lands at the very end, where nothing is left.
				BoundedWrapCase{ "offset_at_the_end", [] { return mono_file(96000); }, 2.0, 1 },
				// The seek succeeds and the data ends again at once.
				BoundedWrapCase{ "data_that_ends_at_once", file_with_lying_end, 2.05, 1 }),
		[](const ::testing::TestParamInfo<BoundedWrapCase> &p_info) { return std::string(p_info.param.name); });

// Through the engine's resampler, as an AudioStreamPlayer hears it.
class OggOpusPlayerTest : public OggOpusPlaybackTest {};

TEST_F(OggOpusPlayerTest, AtTheStreamRateTheMixIsTheDecodeTwoFramesLate) {
	// At 48000 Hz the cubic interpolation lands on its second history frame: output frame i is
	// decoded frame i - 2, the first two being the cleared history.
	audio_server::set_mix_rate(48000.0f);
	const std::vector<uint8_t> bytes = mono_file(48000);
	const Frames want = opus_reference_decode(bytes);
	Player player(make_stream(bytes));
	player.play(0.0f);
	EXPECT_EQ(audio_server::begin_resample_count(player.playback()), 1);

	const Frames got = player.mix(10000);
	ASSERT_EQ(got.size(), 10000u);
	EXPECT_TRUE(same_frames(slice(got, 0, 2), Frames(2)));
	EXPECT_TRUE(same_frames(slice(got, 2), slice(want, 0, 9998)));

	// A restart plays from its new start at once, with nothing of the old position (once the old
	// playback has faded out).
	player.stop();
	player.mix_block();
	player.play(0.5f);
	const Frames restarted = player.mix(1000);
	EXPECT_TRUE(same_frames(slice(restarted, 2), slice(opus_reference_decode(bytes, 24000), 0, 998)));
}

TEST_F(OggOpusPlayerTest, PlaysForItsDurationAtTheMixRate) {
	Player player(make_stream(mono_file(96000)));
	player.play(0.0f);
	size_t total = 0;
	while (true) {
		const Frames part = player.mix(512);
		total += part.size();
		if (part.size() < 512) {
			break;
		}
	}
	// Two seconds at 44100 Hz, give or take one internal block of the resampler.
	EXPECT_NEAR(static_cast<double>(total), 88200.0, 128.0);
	EXPECT_FALSE(player.is_playing());
}

TEST_F(OggOpusPlayerTest, ReportsPositionAndLoops) {
	Object stream = make_stream(mono_file(24000));
	stream.call("set_loop", true);
	stream.call("set_loop_offset", 0.25);
	Player player(stream);
	player.play(0.1f);
	EXPECT_TRUE(player.is_playing());
	EXPECT_NEAR(player.get_playback_position(), 0.1 + RESAMPLER_BLOCK / 48000.0, 1e-9);

	player.mix(44100);
	EXPECT_TRUE(player.is_playing());
	EXPECT_GE(player.get_loop_count(), 3);
	// A seek starts a new playback there.
	const Object before = player.playback();
	player.seek(0.3f);
	EXPECT_NE(player.playback(), before);
	EXPECT_EQ(player.get_loop_count(), 0);
	EXPECT_DOUBLE_EQ(player.get_playback_position(), (14400 + RESAMPLER_BLOCK) / 48000.0);
	player.stop();
	EXPECT_FALSE(player.is_playing());
}

// Three seconds whose second audio page begins with a packet libopus refuses to decode; opusfile
// takes it in (its duration reads right) and reports OP_EBADPACKET when it comes to decode it.
TEST_F(OggOpusPlaybackTest, APacketThatDoesNotDecodeEndsPlaybackWithItsLine) {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 144000));
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	ASSERT_GT(pages.size(), 4u);
	ASSERT_TRUE(opus_fixture_spoil_packet(bytes, 3));
	// Everything before the packet: the samples up to the end of the page before, less the
	// pre-skip the identification header names.
	const int64_t pre_skip = bytes[pages[0].offset + 28 + 10] | (bytes[pages[0].offset + 28 + 11] << 8);
	const size_t before_bad = static_cast<size_t>(pages[2].granule_position - pre_skip);
	int error = 0;
	const Frames want = opus_reference_decode(bytes, 0, nullptr, &error);
	ASSERT_EQ(error, OP_EBADPACKET);
	ASSERT_EQ(want.size(), before_bad);

	for (const bool loop : { false, true }) {
		SCOPED_TRACE(loop ? "looping" : "not looping");
		const Watchdog watchdog;
		Object stream = make_stream(bytes);
		ASSERT_TRUE(stream.call("is_valid").as_bool());
		stream.call("set_loop", loop);
		Object playback = make_playback(stream);
		playback.call_virtual("_start", 0.0);
		EXPECT_TRUE(same_frames(mix_to_end(playback, 4096), slice(want, RESAMPLER_BLOCK)));
		EXPECT_EQ(output::take_printerr(), Lines{ "AudioStreamPlaybackOggOpus: decode failed: -136" }); // OP_EBADPACKET
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(loops(playback), 0);
		EXPECT_EQ(mix(playback, 4096).size(), 0u);
		EXPECT_EQ(output::take_printerr(), Lines());
	}
}

// Damaged and lying data: the resource reports invalid, or the playback plays what it can and
// stops with its message; nothing crashes, hangs or reads outside the bytes.
struct BadInputCase {
	const char *name;
	std::vector<uint8_t> (*bytes)();
};

std::vector<uint8_t> truncated_mid_page() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	bytes.resize(pages[3].offset + pages[3].size / 2);
	return bytes;
}
std::vector<uint8_t> truncated_in_headers() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	bytes.resize(opus_fixture_pages(bytes)[1].offset + 10);
	return bytes;
}
std::vector<uint8_t> garbage_pages() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const std::vector<OggPage> pages = opus_fixture_pages(bytes);
	std::mt19937 random(7);
	std::vector<uint8_t> garbage(3000);
	for (uint8_t &byte : garbage) {
		byte = static_cast<uint8_t>(random());
	}
	// Random bytes between the audio pages, and a page whose body is random with a valid CRC.
	bytes.insert(bytes.begin() + pages[3].offset, garbage.begin(), garbage.end());
	const std::vector<OggPage> moved = opus_fixture_pages(bytes);
	for (size_t i = moved[2].offset + moved[2].size - 200; i < moved[2].offset + moved[2].size; i++) {
		bytes[i] = static_cast<uint8_t>(random());
	}
	opus_fixture_fix_crc(bytes, 2);
	return bytes;
}
// The last page's segment table claims more body than the file holds.
std::vector<uint8_t> page_claiming_more_than_there_is() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const OggPage last = opus_fixture_pages(bytes).back();
	const size_t segments = bytes[last.offset + 26];
	bytes[last.offset + 27 + segments - 1] = 255;
	opus_fixture_fix_crc(bytes, opus_fixture_pages(bytes).size() - 1);
	return bytes;
}
// A middle page whose lacing values disagree with its body, CRC recomputed to match.
std::vector<uint8_t> page_with_wrong_lacing() {
	std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const OggPage page = opus_fixture_pages(bytes)[2];
	const size_t segments = bytes[page.offset + 26];
	for (size_t i = 0; i < segments; i++) {
		uint8_t &lacing = bytes[page.offset + 27 + i];
		lacing = static_cast<uint8_t>(lacing < 255 ? lacing + 1 : 254);
	}
	opus_fixture_fix_crc(bytes, 2);
	return bytes;
}

void PrintTo(const BadInputCase &p_case, std::ostream *p_os) {
	*p_os << p_case.name;
}

class OggOpusBadInputTest : public OggOpusPlaybackTest, public ::testing::WithParamInterface<BadInputCase> {};

TEST_P(OggOpusBadInputTest, ReportsInvalidOrPlaysWhatItCanAndStops) {
	const Watchdog watchdog;
	const std::vector<uint8_t> bytes = GetParam().bytes();
	Object stream = make_stream(bytes);
	const bool valid = stream.call("is_valid").as_bool();
	const double length = stream.call_virtual("_get_length").as_float();

	Object playback = make_playback(stream);
	playback.call_virtual("_start", 0.0);
	size_t total = 0;
	if (valid) {
		// Mixes to the end; more than the length's worth of audio would mean it never ends.
		while (playing(playback) && total <= static_cast<size_t>(48000.0 * length) + 48000) {
			total += mix(playback, 4096).size();
		}
		EXPECT_FALSE(playing(playback));
		playback.call_virtual("_seek", length / 2);
		EXPECT_GE(position(playback), 0.0);
	} else {
		EXPECT_FALSE(playing(playback));
		EXPECT_EQ(mix(playback, 4096).size(), 0u);
	}

	for (const std::string &line : output::take_printerr()) {
		const bool known = line.rfind("AudioStreamOggOpus: invalid Ogg Opus data (opusfile error ", 0) == 0 ||
				line.rfind("AudioStreamPlaybackOggOpus: opusfile open failed: ", 0) == 0 ||
				line.rfind("AudioStreamPlaybackOggOpus: decode failed: ", 0) == 0 ||
				line.rfind("AudioStreamPlaybackOggOpus: seek failed at ", 0) == 0;
		EXPECT_TRUE(known) << line;
	}
}

INSTANTIATE_TEST_SUITE_P(Files, OggOpusBadInputTest,
		::testing::Values(
				BadInputCase{ "truncated_mid_page", truncated_mid_page },
				BadInputCase{ "truncated_in_headers", truncated_in_headers },
				BadInputCase{ "garbage_pages", garbage_pages },
				BadInputCase{ "page_claiming_more_than_there_is", page_claiming_more_than_there_is },
				BadInputCase{ "page_with_wrong_lacing", page_with_wrong_lacing },
				BadInputCase{ "lying_end", file_with_lying_end }),
		[](const ::testing::TestParamInfo<BadInputCase> &p_info) { return std::string(p_info.param.name); });

// ---- The two builds of libopus ----

// Sets or (p_value null) clears an environment variable.
void set_environment(const char *p_name, const char *p_value) {
#ifdef _WIN32
	// "NAME=" removes it.
	_putenv((std::string(p_name) + "=" + (p_value ? p_value : "")).c_str());
#else
	if (p_value) {
		setenv(p_name, p_value, 1);
	} else {
		unsetenv(p_name);
	}
#endif
}

// The whole decode in an engine started with CORVANE_OPUS_BASELINE as given (null: unset); the
// library picks its build of libopus when it is loaded.
Frames decode_in_new_engine(const std::vector<uint8_t> &p_bytes, const char *p_baseline) {
	set_environment("CORVANE_OPUS_BASELINE", p_baseline);
	Frames got;
	{
		corvane_host::Engine engine;
		EXPECT_TRUE(corvane_host::start(engine, corvane_host::library_path()));
		Object stream = Object::create("AudioStreamOggOpus");
		stream.call("set_data", p_bytes);
		Object playback = stream.call_virtual("_instantiate_playback").as_object();
		playback.call_virtual("_start", 0.0);
		while (true) {
			Frames part(4096);
			const int64_t written = playback.call_virtual("_mix_resampled", Value::pointer(part.data()), 4096).as_int();
			part.resize(static_cast<size_t>(written > 0 ? written : 0));
			got.insert(got.end(), part.begin(), part.end());
			if (written < 4096) {
				break;
			}
		}
	}
	EXPECT_EQ(output::engine_errors(), Lines());
	return got;
}

// Without the switch a CPU with AVX2 and FMA decodes through the x86-64-v3 build, which rounds
// differently from the baseline one: a different decode shows each build is reached. Any other
// value of the switch than 1 leaves the choice to the CPU.
TEST(OggOpusCodecBuildTest, EachBuildDecodesWithinTheToleranceAndTheSwitchPicksTheBaseline) {
	const char *inherited = std::getenv("CORVANE_OPUS_BASELINE");
	const std::string saved = inherited ? inherited : "";
	const std::vector<uint8_t> bytes = make_opus_fixture(fixture(2, 96000));
	const Frames want = slice(opus_reference_decode(bytes), RESAMPLER_BLOCK);

	const Frames picked = decode_in_new_engine(bytes, nullptr);
	const Frames baseline = decode_in_new_engine(bytes, "1");
	const Frames not_forced = decode_in_new_engine(bytes, "0");
	set_environment("CORVANE_OPUS_BASELINE", inherited ? saved.c_str() : nullptr);

	EXPECT_TRUE(same_frames(picked, want));
	EXPECT_TRUE(same_frames(baseline, want));
	EXPECT_TRUE(frames_within(not_forced, picked, 0.0f));
#if defined(CORVANE_OPUS_X86_64_V3)
	if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma")) {
		EXPECT_FALSE(frames_within(picked, baseline, 0.0f)) << "the x86-64-v3 build decoded exactly as the baseline one";
	}
#endif
}

} // namespace
