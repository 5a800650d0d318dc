// make_ogg OUT SECONDS: writes OUT, an Ogg Vorbis file of SECONDS seconds of a stereo tone at
// 48 kHz, for the engine's own AudioStreamOggVorbis to play beside the library's streams (the
// engine has no Vorbis encoder of its own).

#include <vorbis/vorbisenc.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

// Writes the header and then the body, the order an Ogg page has on disk. A short write of either
// returns false, and main stops producing pages once it sees that.
static bool write_page(FILE *p_file, const ogg_page &p_page) {
	return std::fwrite(p_page.header, 1, p_page.header_len, p_file) == size_t(p_page.header_len) &&
			std::fwrite(p_page.body, 1, p_page.body_len, p_file) == size_t(p_page.body_len);
}

// Encodes in one pass: set up the encoder, write the three header packets, then feed the tone in
// chunks and drain blocks into packets, packets into pages and pages into the file until the
// stream ends.
int main(int p_argc, char **p_argv) {
	if (p_argc != 3) {
		std::fprintf(stderr, "usage: make_ogg OUT SECONDS\n");
		return 2;
	}
	// Fractions of a second count: 0.5 gives 24000 frames. Text that is not a number makes atof
	// return 0, which the check below rejects.
	const long frames = long(std::atof(p_argv[2]) * 48000);
	FILE *file = std::fopen(p_argv[1], "wb");
	if (!file || frames <= 0) {
		std::fprintf(stderr, "make_ogg: cannot write %s seconds to %s\n", p_argv[2], p_argv[1]);
		return 1;
	}

	vorbis_info info;
	vorbis_info_init(&info);
	if (vorbis_encode_init_vbr(&info, 2, 48000, 0.4f) != 0) {
		std::fprintf(stderr, "make_ogg: vorbis_encode_init_vbr failed\n");
		return 1;
	}
	vorbis_comment comment;
	vorbis_comment_init(&comment);
	vorbis_dsp_state dsp;
	vorbis_analysis_init(&dsp, &info);
	vorbis_block block;
	vorbis_block_init(&dsp, &block);
	ogg_stream_state stream;
	ogg_stream_init(&stream, 1);

	bool ok = true;
	ogg_packet header, header_comment, header_code;
	vorbis_analysis_headerout(&dsp, &comment, &header, &header_comment, &header_code);
	ogg_stream_packetin(&stream, &header);
	ogg_stream_packetin(&stream, &header_comment);
	ogg_stream_packetin(&stream, &header_code);
	ogg_page page;
	// Flushing instead of waiting for a full page closes the header pages here, since Vorbis
	// requires audio to begin on a page of its own.
	while (ok && ogg_stream_flush(&stream, &page) != 0) {
		ok = write_page(file, page);
	}

	const long chunk = 1024;
	bool ended = false;
	for (long start = 0; ok && !ended;) {
		// One second is 48000 frames: 46 chunks of 1024, one of 896, then a count of 0.
		const long count = frames - start < chunk ? frames - start : chunk;
		if (count > 0) {
			float **buffer = vorbis_analysis_buffer(&dsp, int(count));
			for (long i = 0; i < count; i++) {
				// Time comes from the absolute frame number, so the sines run on without a jump
				// between chunks.
				const double t = double(start + i) / 48000.0;
				buffer[0][i] = float(0.3 * std::sin(6.283185307179586 * 440.0 * t));
				buffer[1][i] = float(0.3 * std::sin(6.283185307179586 * 660.0 * t));
			}
			start += count;
		}
		// A count of zero ends the input.
		vorbis_analysis_wrote(&dsp, int(count));
		// A chunk may complete no block or several, as the encoder works on overlapping windows,
		// so drain until it has none ready.
		while (vorbis_analysis_blockout(&dsp, &block) == 1) {
			vorbis_analysis(&block, nullptr);
			vorbis_bitrate_addblock(&block);
			ogg_packet packet;
			while (vorbis_bitrate_flushpacket(&dsp, &packet) == 1) {
				ogg_stream_packetin(&stream, &packet);
				while (ok && ogg_stream_pageout(&stream, &page) != 0) {
					ok = write_page(file, page);
					ended = ended || ogg_page_eos(&page);
				}
			}
		}
		// Normally the page marked as end of stream has set ended by now. If not, this writes what
		// is still held back and stops the outer loop.
		if (count == 0 && !ended) {
			while (ok && ogg_stream_flush(&stream, &page) != 0) {
				ok = write_page(file, page);
			}
			ended = true;
		}
	}

	ogg_stream_clear(&stream);
	vorbis_block_clear(&block);
	vorbis_dsp_clear(&dsp);
	vorbis_comment_clear(&comment);
	vorbis_info_clear(&info);
	// fclose runs first in the condition, so the file is closed even after a failed write, and an
	// error that only shows when buffered data goes out still counts.
	if (std::fclose(file) != 0 || !ok) {
		std::fprintf(stderr, "make_ogg: writing %s failed\n", p_argv[1]);
		return 1;
	}
	return 0;
}
