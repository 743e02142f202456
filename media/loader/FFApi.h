// Process-wide function slots of the media libraries.
//
// Every library function the component calls has one slot here, typed from
// the installed header (decltype of the declaration) and bound by name when
// its library loads (FFLoad). Call through the slot: ff::avcodec_open2(...).
// A slot is empty while its library is not loaded; nothing may call it then.
// Slots are written only by the loader, on the thread that loads the
// libraries, before any conversion starts.
//
// To call a new function, add it to the list of its library below.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "media/loader/FFHeaders.h"

// The binding lists keep their hand-aligned column of backslashes.
// clang-format off
// X(name): required, a missing export fails the library's binding.
// O(name): optional, a missing export leaves the slot empty.
#define QNB_FF_AVCODEC(X, O)                                                  \
  X(avcodec_version) X(avcodec_configuration) X(avcodec_license)               \
  X(avcodec_find_decoder) X(avcodec_find_decoder_by_name)                      \
  X(avcodec_find_encoder) X(avcodec_find_encoder_by_name)                      \
  X(av_codec_iterate) X(av_codec_is_encoder) X(av_codec_is_decoder)            \
  X(avcodec_alloc_context3) X(avcodec_free_context) X(avcodec_open2)           \
  X(avcodec_close) X(avcodec_get_class) X(avcodec_string)                      \
  X(avcodec_parameters_alloc) X(avcodec_parameters_free)                       \
  X(avcodec_parameters_copy) X(avcodec_parameters_to_context)                  \
  X(avcodec_parameters_from_context)                                           \
  X(avcodec_send_packet) X(avcodec_receive_frame) X(avcodec_send_frame)        \
  X(avcodec_receive_packet) X(avcodec_flush_buffers)                           \
  X(avcodec_decode_subtitle2) X(avcodec_encode_subtitle) X(avsubtitle_free)    \
  X(avcodec_descriptor_get) X(avcodec_descriptor_get_by_name)                  \
  X(avcodec_get_name) X(avcodec_get_type) X(avcodec_profile_name)              \
  X(av_get_profile_name) X(avcodec_find_best_pix_fmt_of_list)                  \
  X(av_get_bits_per_sample) X(av_get_exact_bits_per_sample)                    \
  X(av_get_audio_frame_duration) X(av_get_audio_frame_duration2)               \
  X(av_get_pcm_codec) X(avcodec_default_get_buffer2)                           \
  X(av_packet_alloc) X(av_packet_free) X(av_packet_unref) X(av_packet_ref)     \
  X(av_packet_clone) X(av_packet_move_ref) X(av_packet_rescale_ts)             \
  X(av_packet_copy_props) X(av_packet_get_side_data)                           \
  X(av_packet_new_side_data) X(av_new_packet) X(av_shrink_packet)              \
  X(av_grow_packet) X(av_bsf_get_by_name) X(av_bsf_alloc) X(av_bsf_init)       \
  X(av_bsf_free) X(av_bsf_send_packet) X(av_bsf_receive_packet)                \
  X(av_bsf_list_parse_str) X(av_bsf_get_null_filter) X(av_bsf_get_class)       \
  X(av_bsf_iterate) X(av_cpb_properties_alloc)

#define QNB_FF_AVDEVICE(X, O) X(avdevice_register_all) X(avdevice_version)

#define QNB_FF_AVFILTER(X, O)                                                 \
  X(avfilter_version) X(avfilter_configuration) X(avfilter_get_by_name)        \
  X(av_filter_iterate) X(avfilter_get_class) X(avfilter_graph_alloc)           \
  X(avfilter_graph_free) X(avfilter_graph_create_filter)                       \
  X(avfilter_graph_alloc_filter) X(avfilter_graph_get_filter)                  \
  X(avfilter_init_str) X(avfilter_init_dict) X(avfilter_link)                  \
  X(avfilter_graph_parse2) X(avfilter_graph_parse_ptr) X(avfilter_graph_config) \
  X(avfilter_graph_dump) X(avfilter_graph_send_command)                        \
  X(avfilter_graph_request_oldest) X(avfilter_graph_set_auto_convert)          \
  X(avfilter_inout_alloc) X(avfilter_inout_free) X(avfilter_pad_get_name)      \
  X(avfilter_pad_get_type) X(avfilter_filter_pad_count)                        \
  X(av_buffersrc_add_frame_flags) X(av_buffersrc_add_frame)                    \
  X(av_buffersrc_write_frame) X(av_buffersrc_parameters_alloc)                 \
  X(av_buffersrc_parameters_set) X(av_buffersrc_get_nb_failed_requests)        \
  X(av_buffersrc_close) X(av_buffersink_get_frame_flags)                       \
  X(av_buffersink_get_frame) X(av_buffersink_get_samples)                      \
  X(av_buffersink_set_frame_size) X(av_buffersink_get_type)                    \
  X(av_buffersink_get_time_base) X(av_buffersink_get_format)                   \
  X(av_buffersink_get_frame_rate) X(av_buffersink_get_w)                       \
  X(av_buffersink_get_h) X(av_buffersink_get_sample_aspect_ratio)              \
  X(av_buffersink_get_channels) X(av_buffersink_get_ch_layout)                 \
  X(av_buffersink_get_sample_rate)

#define QNB_FF_AVFORMAT(X, O)                                                 \
  X(avformat_version) X(avformat_configuration) X(avformat_license)            \
  X(avformat_network_init) X(avformat_network_deinit) X(avformat_get_class)    \
  X(avformat_alloc_context) X(avformat_free_context) X(avformat_open_input)    \
  X(avformat_close_input) X(avformat_find_stream_info)                         \
  X(avformat_alloc_output_context2) X(avformat_new_stream)                     \
  X(avformat_init_output) X(avformat_write_header) X(av_write_trailer)         \
  X(av_interleaved_write_frame) X(av_write_frame) X(av_read_frame)             \
  X(av_read_play) X(av_read_pause) X(av_seek_frame) X(avformat_seek_file)      \
  X(avformat_flush) X(av_find_input_format) X(av_guess_format)                 \
  X(av_guess_codec) X(av_find_best_stream) X(av_dump_format)                   \
  X(av_probe_input_format) X(av_probe_input_format2) X(av_probe_input_buffer2) \
  X(av_demuxer_iterate) X(av_muxer_iterate) X(avformat_query_codec)            \
  X(avformat_match_stream_specifier) X(av_guess_sample_aspect_ratio)           \
  X(av_guess_frame_rate) X(avformat_transfer_internal_stream_timing_info)      \
  X(av_stream_get_codec_timebase) X(av_codec_get_tag) X(av_codec_get_id)       \
  X(avformat_get_riff_audio_tags) X(avformat_get_mov_audio_tags)               \
  X(av_filename_number_test) X(av_get_frame_filename) X(av_url_split)          \
  X(av_match_ext) X(av_new_program) X(av_find_program_from_stream)             \
  X(av_program_add_stream_index) X(av_stream_get_side_data)                    \
  X(av_stream_new_side_data) X(av_stream_add_side_data) X(av_pkt_dump_log2)    \
  X(av_hex_dump_log) X(av_get_output_timestamp) X(av_get_packet)               \
  X(av_append_packet) X(av_format_inject_global_side_data) X(av_sdp_create)    \
  X(avio_open) X(avio_open2) X(avio_close) X(avio_closep) X(avio_size)         \
  X(avio_seek) X(avio_skip) X(avio_read) X(avio_write) X(avio_w8)              \
  X(avio_flush) X(avio_feof) X(avio_printf) X(avio_alloc_context)              \
  X(avio_context_free) X(avio_check) X(avio_find_protocol_name)                \
  X(avio_enum_protocols) X(avio_open_dyn_buf) X(avio_close_dyn_buf)            \
  X(avio_get_dyn_buf) X(avio_protocol_get_class)                               \
  X(av_stream_get_end_pts)                                                     \
  O(ff_guess_image2_codec) O(ffurl_protocol_next) O(ffurl_register_protocol)

#define QNB_FF_AVUTIL(X, O)                                                   \
  X(avutil_version) X(avutil_configuration) X(av_version_info)                 \
  X(av_log) X(av_vlog) X(av_log_set_callback) X(av_log_default_callback)       \
  X(av_log_set_level) X(av_log_get_level) X(av_log_set_flags)                  \
  X(av_log_get_flags) X(av_log_format_line2) X(av_default_item_name)           \
  X(av_strerror) X(av_malloc) X(av_mallocz) X(av_calloc) X(av_realloc)         \
  X(av_realloc_array) X(av_fast_malloc) X(av_free) X(av_freep) X(av_strdup)    \
  X(av_strndup) X(av_memdup) X(av_max_alloc) X(av_strlcpy) X(av_strlcat)       \
  X(av_strstart) X(av_stristart) X(av_strcasecmp) X(av_strncasecmp)           \
  X(av_get_token) X(av_match_name) X(av_asprintf)                              \
  X(av_bprint_init) X(av_bprint_finalize) X(av_bprintf) X(av_bprint_chars)     \
  X(av_dict_get) X(av_dict_set) X(av_dict_set_int) X(av_dict_copy)            \
  X(av_dict_free) X(av_dict_count) X(av_dict_parse_string) X(av_dict_get_string) \
  X(av_opt_set) X(av_opt_set_int) X(av_opt_set_double) X(av_opt_set_q)        \
  X(av_opt_set_bin) X(av_opt_set_dict) X(av_opt_set_dict2)                     \
  X(av_opt_set_sample_fmt) X(av_opt_set_pixel_fmt) X(av_opt_set_chlayout)      \
  X(av_opt_get) X(av_opt_get_int) X(av_opt_get_double) X(av_opt_find)          \
  X(av_opt_find2) X(av_opt_next) X(av_opt_child_next)                          \
  X(av_opt_child_class_iterate) X(av_opt_set_defaults) X(av_opt_free)          \
  X(av_opt_show2) X(av_opt_eval_flags) X(av_opt_eval_int) X(av_opt_eval_int64) \
  X(av_opt_eval_double) X(av_opt_eval_q) X(av_set_options_string)              \
  X(av_frame_alloc) X(av_frame_free) X(av_frame_ref) X(av_frame_unref)         \
  X(av_frame_move_ref) X(av_frame_clone) X(av_frame_get_buffer)                \
  X(av_frame_make_writable) X(av_frame_copy_props) X(av_frame_get_side_data)   \
  X(av_buffer_ref) X(av_buffer_unref) X(av_buffer_alloc)                       \
  X(av_get_sample_fmt_name) X(av_get_sample_fmt) X(av_get_bytes_per_sample)    \
  X(av_sample_fmt_is_planar) X(av_get_packed_sample_fmt)                       \
  X(av_get_planar_sample_fmt) X(av_samples_get_buffer_size) X(av_samples_alloc) \
  X(av_samples_copy) X(av_samples_set_silence) X(av_samples_fill_arrays)       \
  X(av_channel_layout_default) X(av_channel_layout_from_mask)                  \
  X(av_channel_layout_from_string) X(av_channel_layout_describe)               \
  X(av_channel_layout_uninit) X(av_channel_layout_copy)                        \
  X(av_channel_layout_compare) X(av_channel_layout_check)                      \
  X(av_channel_layout_standard) X(av_channel_layout_subset)                    \
  X(av_channel_layout_channel_from_index) X(av_channel_name)                   \
  X(av_get_channel_layout) X(av_get_channel_layout_nb_channels)                \
  X(av_get_default_channel_layout) X(av_get_channel_layout_string)             \
  X(av_rescale) X(av_rescale_rnd) X(av_rescale_q) X(av_rescale_q_rnd)          \
  X(av_rescale_delta) X(av_compare_ts) X(av_compare_mod) X(av_add_stable)      \
  X(av_d2q) X(av_reduce) X(av_mul_q) X(av_div_q) X(av_add_q) X(av_sub_q)       \
  X(av_find_nearest_q_idx) X(av_gettime) X(av_gettime_relative) X(av_usleep)   \
  X(av_parse_time) X(av_parse_video_size) X(av_parse_video_rate)              \
  X(av_parse_ratio) X(av_get_media_type_string) X(av_get_picture_type_char)    \
  X(av_get_pix_fmt) X(av_get_pix_fmt_name) X(av_pix_fmt_desc_get)              \
  X(av_image_alloc) X(av_image_get_buffer_size) X(av_image_copy)               \
  X(av_image_fill_arrays) X(av_image_copy_to_buffer)                           \
  X(av_audio_fifo_alloc) X(av_audio_fifo_free) X(av_audio_fifo_write)          \
  X(av_audio_fifo_read) X(av_audio_fifo_size) X(av_audio_fifo_realloc)         \
  X(av_audio_fifo_drain) X(av_cpu_count) X(av_get_time_base_q)           \
  X(av_get_cpu_flags) X(av_force_cpu_flags) X(av_parse_cpu_caps)              \
  X(av_expr_parse) X(av_expr_eval) X(av_expr_free)

#define QNB_FF_SWRESAMPLE(X, O)                                               \
  X(swresample_version) X(swr_get_class) X(swr_alloc) X(swr_alloc_set_opts2)   \
  X(swr_init) X(swr_is_initialized) X(swr_free) X(swr_convert)                 \
  X(swr_get_delay)

#define QNB_FF_SWSCALE(X, O)                                                  \
  X(swscale_version) X(sws_get_class) X(sws_getContext) X(sws_getCachedContext) \
  X(sws_freeContext) X(sws_scale) X(sws_isSupportedInput)                      \
  X(sws_isSupportedOutput) X(sws_alloc_context)

// clang-format on

namespace ff {

#define QNB_FF_SLOT(name) inline decltype(&::name) name = nullptr;
#define QNB_FF_NO_SLOT(name) inline void* name = nullptr;
QNB_FF_AVCODEC(QNB_FF_SLOT, QNB_FF_SLOT)
QNB_FF_AVDEVICE(QNB_FF_SLOT, QNB_FF_SLOT)
QNB_FF_AVFILTER(QNB_FF_SLOT, QNB_FF_SLOT)
QNB_FF_AVFORMAT(QNB_FF_SLOT, QNB_FF_NO_SLOT)
QNB_FF_AVUTIL(QNB_FF_SLOT, QNB_FF_SLOT)
QNB_FF_SWRESAMPLE(QNB_FF_SLOT, QNB_FF_SLOT)
QNB_FF_SWSCALE(QNB_FF_SLOT, QNB_FF_SLOT)
#undef QNB_FF_SLOT
#undef QNB_FF_NO_SLOT

}  // namespace ff
