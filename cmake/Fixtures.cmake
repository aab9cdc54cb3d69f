# Small MXF clips made once with the installed ffmpeg into the build tree.
# They are outputs of custom commands, so they are made again only when
# missing or when this file changes.
find_program(FFMPEG_PROGRAM ffmpeg REQUIRED)
set(SKIFFA_FIXTURE_DIR ${CMAKE_BINARY_DIR}/fixtures CACHE INTERNAL "")
file(MAKE_DIRECTORY ${SKIFFA_FIXTURE_DIR})

set(_ff ${FFMPEG_PROGRAM} -hide_banner -loglevel error -y)
set(_tone -f lavfi -i sine=frequency=1000:sample_rate=48000)

# A fixed thread count unless the fixture pins its own: the encoders' output
# depends on it (their slices), and by default it follows the processors,
# which would make the clips, and where a test cuts one, differ from machine
# to machine. D-10 needs several.
function(skiffa_fixture name)
  set(_threads)
  if(NOT "-threads" IN_LIST ARGN)
    set(_threads -threads 4)
  endif()
  add_custom_command(
    OUTPUT ${SKIFFA_FIXTURE_DIR}/${name}
    COMMAND ${ARGN} ${_threads} ${SKIFFA_FIXTURE_DIR}/${name}.part
    COMMAND ${CMAKE_COMMAND} -E rename ${SKIFFA_FIXTURE_DIR}/${name}.part ${SKIFFA_FIXTURE_DIR}/${name}
    DEPENDS ${CMAKE_CURRENT_LIST_FILE}
    COMMENT "Making fixture ${name}"
    VERBATIM)
  set_property(GLOBAL APPEND PROPERTY SKIFFA_FIXTURES ${SKIFFA_FIXTURE_DIR}/${name})
endfunction()

# D-10 50 Mb/s, 625 lines.
set(_d10_50_coding
  -vf setfield=tff -c:v mpeg2video -pix_fmt yuv422p -g 1 -flags +ildct+ilme -top 1 -dc 10
  -intra_vlc 1 -non_linear_quant 1 -qmin 1 -qmax 3 -ps 1
  -minrate 50000k -maxrate 50000k -b:v 50000k -bufsize 2000000 -rc_init_occupancy 2000000
  -rc_max_vbv_use 1 -rc_min_vbv_use 1
  -c:a pcm_s16le -ar 48000 -ac 2 -f mxf_d10)
skiffa_fixture(d10_50_625.mxf ${_ff}
  -f lavfi -i testsrc=size=720x608:rate=25 ${_tone} -t 1 ${_d10_50_coding})

# DV25, 625 and 525 lines, OP1a.
skiffa_fixture(dv25_625.mxf ${_ff}
  -f lavfi -i testsrc=size=720x576:rate=25 ${_tone} -t 1
  -c:v dvvideo -pix_fmt yuv420p -c:a pcm_s16le -ar 48000 -ac 2 -f mxf)
skiffa_fixture(dv25_525.mxf ${_ff}
  -f lavfi -i testsrc=size=720x480:rate=30000/1001 ${_tone} -t 1
  -c:v dvvideo -pix_fmt yuv411p -c:a pcm_s16le -ar 48000 -ac 2 -f mxf)

# MPEG-2 long GOP 4:2:2 1920x1080, OP1a.
skiffa_fixture(mpeg2_422_1080.mxf ${_ff}
  -f lavfi -i testsrc=size=1920x1080:rate=25 ${_tone} -t 1
  -c:v mpeg2video -pix_fmt yuv422p -b:v 50M -maxrate 50M -bufsize 17825792 -g 12 -bf 2
  -c:a pcm_s24le -ar 48000 -ac 2 -f mxf)

# The same picture as a raw MPEG-2 elementary stream, for writing MXF by hand.
skiffa_fixture(mpeg2_422_1080.m2v ${_ff}
  -f lavfi -i testsrc=size=1920x1080:rate=25 -t 1
  -c:v mpeg2video -pix_fmt yuv422p -g 12 -bf 2 -b:v 50M -f mpeg2video)

# D-10 30 Mb/s, 525 lines, four channels: its sound elements alternate
# between 1602 and 1601 samples.
skiffa_fixture(d10_30_525.mxf ${_ff}
  -f lavfi -i testsrc=size=720x512:rate=30000/1001 ${_tone} -t 1
  -vf setfield=tff -c:v mpeg2video -pix_fmt yuv422p -g 1 -flags +ildct+ilme -top 1 -dc 10
  -intra_vlc 1 -non_linear_quant 1 -qmin 1 -qmax 3 -ps 1
  -minrate 30000k -maxrate 30000k -b:v 30000k -bufsize 1001000 -rc_init_occupancy 1001000
  -rc_max_vbv_use 1 -rc_min_vbv_use 1
  -c:a pcm_s16le -ar 48000 -ac 4 -f mxf_d10)

# The essence of the disc clip fixtures (ZentSDK/TestSupport/DiscClipFolder),
# which stores it as a disc's separate files: MPEG-2 long GOP 4:2:2
# 1920x1080 25p and 4:2:0 1440x1080 29.97p, D-10 50 Mb/s 625 and 30 Mb/s 525,
# DV25 625 and 525. The long-GOP streams run at a low bit rate.
function(skiffa_disc_source name)
  skiffa_fixture(${name} ${ARGN})
  set_property(GLOBAL APPEND PROPERTY SKIFFA_DISC_SOURCES ${SKIFFA_FIXTURE_DIR}/${name})
endfunction()
set(_d10_picture -vf setfield=tff -c:v mpeg2video -pix_fmt yuv422p -g 1 -flags +ildct+ilme -top 1 -dc 10
  -intra_vlc 1 -non_linear_quant 1 -qmin 1 -qmax 3 -ps 1 -rc_max_vbv_use 1 -rc_min_vbv_use 1)
skiffa_disc_source(disc_hd422_1080_25.m2v ${_ff}
  -f lavfi -i testsrc=size=1920x1080:rate=25 -frames:v 250
  -c:v mpeg2video -pix_fmt yuv422p -g 12 -bf 2 -b:v 2M -maxrate 4M -bufsize 4M -aspect 16:9 -f mpeg2video)
skiffa_disc_source(disc_hd420_1440_2997.m2v ${_ff}
  -f lavfi -i testsrc=size=1440x1080:rate=30000/1001 -frames:v 310
  -c:v mpeg2video -pix_fmt yuv420p -g 15 -bf 2 -b:v 2M -maxrate 4M -bufsize 4M -aspect 16:9 -f mpeg2video)
skiffa_disc_source(disc_d10_50_625.m2v ${_ff}
  -f lavfi -i testsrc=size=720x608:rate=25 -frames:v 100 ${_d10_picture}
  -minrate 50000k -maxrate 50000k -b:v 50000k -bufsize 2000000 -rc_init_occupancy 2000000 -f mpeg2video)
skiffa_disc_source(disc_d10_30_525.m2v ${_ff}
  -f lavfi -i testsrc=size=720x512:rate=30000/1001 -frames:v 100 ${_d10_picture}
  -minrate 30000k -maxrate 30000k -b:v 30000k -bufsize 1001000 -rc_init_occupancy 1001000 -f mpeg2video)
skiffa_disc_source(disc_dv_625.dv ${_ff}
  -f lavfi -i testsrc=size=720x576:rate=25 -frames:v 100 -c:v dvvideo -pix_fmt yuv420p -f dv)
skiffa_disc_source(disc_dv_525.dv ${_ff}
  -f lavfi -i testsrc=size=720x480:rate=30000/1001 -frames:v 100 -c:v dvvideo -pix_fmt yuv411p -f dv)

get_property(_fixtures GLOBAL PROPERTY SKIFFA_FIXTURES)
add_custom_target(mxf_fixtures ALL DEPENDS ${_fixtures})
