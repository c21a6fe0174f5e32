# Runs camhost with several command lines and checks exit status and output.
#   -DCAMHOST=<camhost executable> [-DEMULATOR=<runner, e.g. Wine>]
set(failures 0)

# run(<name> <expected exit status> <stdout regex> <stderr regex> <args...>)
# Set CTI to a value or to UNSET before calling; SIM_CONFIG, INPUT (standard input) and
# WRAPPER (a command that runs camhost) when a case needs them.
function(run name expected_rc out_regex err_regex)
  if(CTI STREQUAL "UNSET")
    set(env_cmd ${CMAKE_COMMAND} -E env --unset=EURESYS_GRABLINK_GENTL64_CTI)
  else()
    set(env_cmd ${CMAKE_COMMAND} -E env "EURESYS_GRABLINK_GENTL64_CTI=${CTI}")
  endif()
  if(SIM_CONFIG)
    list(APPEND env_cmd "GRABLINK_SIM_CONFIG=${SIM_CONFIG}")
  endif()
  set(input_args "")
  if(INPUT)
    set(input_args INPUT_FILE "${INPUT}")
  endif()
  # ATTEMPTS (default 1): how many runs a case may take, for an outcome that rests on how two
  # threads meet and so cannot be forced from the command line; any run that matches passes.
  set(attempts 1)
  if(ATTEMPTS)
    set(attempts ${ATTEMPTS})
  endif()
  foreach(attempt RANGE 1 ${attempts})
    execute_process(COMMAND ${env_cmd} ${WRAPPER} ${EMULATOR} ${CAMHOST} ${ARGN}
                    RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err ${input_args})
    set(runs ${attempt})
    set(problems "")
    if(NOT rc STREQUAL "${expected_rc}")
      string(APPEND problems "[${name}] exit status ${rc}, expected ${expected_rc}\n")
    endif()
    if(NOT out MATCHES "${out_regex}")
      string(APPEND problems "[${name}] standard output does not match: ${out_regex}\n")
    endif()
    if(NOT err MATCHES "${err_regex}")
      string(APPEND problems "[${name}] standard error does not match: ${err_regex}\n")
    endif()
    if(problems STREQUAL "")
      break()
    endif()
  endforeach()
  if(problems STREQUAL "")
    if(runs GREATER 1)
      message(STATUS "[${name}] ok (run ${runs} of ${attempts})")
    else()
      message(STATUS "[${name}] ok")
    endif()
  else()
    message("${problems}---- stdout\n${out}---- stderr\n${err}----")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
endfunction()

# camhost_path(<variable> <path>): the path as camhost sees it (the Windows build sees the
# file system through Wine's Z: drive).
function(camhost_path variable path)
  if(EMULATOR)
    string(REPLACE "/" "\\" path "Z:${path}")
  endif()
  set(${variable} "${path}" PARENT_SCOPE)
endfunction()

set(CTI "UNSET")
run(help 0 "Usage: camhost .*interfaces" "^$" --help)
run(no-command 2 "^$" "Usage: camhost")
run(unknown-command 2 "^$" "unknown command \"frobnicate\"" frobnicate)
run(unknown-option 2 "^$" "unknown option --fast" --fast interfaces)
run(missing-plugin 1 "^$" "cannot load plug-in library" --plugin no-such-plugin.dll interfaces)
run(passive-without-producer 1 "zebInitPlugin: false" "registered no interface: EURESYS_GRABLINK_GENTL64_CTI is not set" interfaces)

set(CTI "C:\\grabber\\producer.cti")
# The plug-in's verbose line reaches standard error through the host log.
run(verbose-line 0 "zebInitPlugin: true" "\\[log\\] Euresys Grablink Plugin loaded" --verbose interfaces)
run(quiet-without-verbose 0 "interface 1 of 1: EuresysGrablink" "^$" interfaces)
# The parameter table, in order, with the tap geometry choices in their listed order.
run(parameter-table 0
    "1\\. InterfaceIndex.*2\\. InterfaceID.*3\\. DeviceIndex.*4\\. DeviceID.*5\\. BaudRate.*\"38400\" \\(38400\\).*6\\. Control.*\"Serial\" \\(1\\).*7\\. TapGeometry.*\"1X-1Y\" = 0 \\*, \"1X4-1Y\" = 19, \"1X2-1Y\" = 1"
    "" interfaces)
run(command-help 0 "Usage: camhost \\[OPTIONS\\] interfaces" "" interfaces --help)

# list: the cameras of the simulated grabber's default topology, one per line, and the
# plug-in's log line when the producer cannot be loaded.
if(SIM_CTI)
  camhost_path(CTI "${SIM_CTI}")
  set(port_a "1\\. \"PC1633 - Grablink Full XR #0 Port A\"  InterfaceIndex=0 InterfaceID=\"PC1633 - Grablink Full XR #0\" DeviceIndex=0 DeviceID=\"Port A\"")
  set(port_b "2\\. \"PC1633 - Grablink Full XR #0 Port B\"  InterfaceIndex=0 InterfaceID=\"PC1633 - Grablink Full XR #0\" DeviceIndex=1 DeviceID=\"Port B\"")
  run(list 0 "^${port_a}\r?\n${port_b}\r?\n2 cameras found\\." "^$" list)
  run(list-help 0 "Usage: camhost \\[OPTIONS\\] list.*InterfaceIndex" "" list --help)
  run(list-arguments 2 "^$" "list takes no arguments" list extra)

  # open: the host's way to a device, and what it shows.
  set(port_b_title "2\\. \"PC1633 - Grablink Full XR #0 Port B\"")
  run(open 0 "^camera: ${port_b_title}\r?\ncontrol method: Serial \\(1\\)\r?\nbaud rate: 38400\r?\ncontrol id: [0-9]+\r?\n$" "^$" open 2)
  run(open-image 0 "control method: Hivemap \\(0\\)\r?\nbaud rate: 9600\r?\n.*image path: open\r?\nframe format: not set yet\r?\n$" "^$"
      open 2 --control Hivemap --baud=9600 --image)
  run(open-by-name 0 "^camera: 1\\. \"PC1633 - Grablink Full XR #0 Port A\"" "^$" open "PC1633 - Grablink Full XR #0 Port A" --control 1)
  run(open-help 0 "Usage: camhost \\[OPTIONS\\] open CAMERA \\[--control VALUE\\] \\[--baud RATE\\|auto\\] \\[--image\\].*Examples" "" open --help)
  run(open-unknown-camera 1 "^$" "no camera \"7\"; there are 2" open 7)
  run(open-no-camera 2 "^$" "open takes one CAMERA" open)
  run(open-bad-control 2 "^$" "\"abc\" is not a value of Control; the choices are \"Hivemap\" \\(0\\), \"Serial\" \\(1\\), \"Gen<i>cam\" \\(2\\)" open 2 --control abc)
  run(open-bad-baud 2 "^$" "\"1234\" is not a value of BaudRate" open 2 --baud 1234)
  run(open-unknown-option 2 "^$" "open: unknown option --fast" open 2 --fast)

  # Under Gen<i>cam: the GenCP camera on port A, connected at the fastest common rate.
  run(open-gencp 0 "^camera: 1\\. \"PC1633 - Grablink Full XR #0 Port A\"\r?\ncontrol method: Gen<i>cam \\(2\\)\r?\nbaud rate: 115200\r?\ncontrol id: [0-9]+\r?\ncamera vendor: Lumenstone Imaging\r?\ncamera model: LS-2048CL\r?\ncamera serial number: LS24-000417\r?\n$" "^$"
      open 1 --control "Gen<i>cam" --baud 9600)
  run(features 0 "DeviceVendorName +StringReg +RO Lumenstone Imaging\r?\n.*Width +Integer +RW 2048\r?\n.*PixelFormat +Enumeration +RW Mono8" "^$" features 1 --baud 9600)
  run(get 0 "^LS24-000417\r?\n$" "^$" get 1 DeviceSerialNumber --baud 9600)
  run(get-unknown 1 "^$" "the camera has no feature \"Nope\"" get 1 Nope --baud 9600)
  run(get-arguments 2 "^$" "get takes 2 arguments" get 1)
  run(set 0 "^Width = 1024\r?\n$" "^$" set 1 Width 1024 --baud 9600)
  run(set-command 0 "^AcquisitionStart executed\r?\n$" "^$" set 1 AcquisitionStart 1 --baud 9600)
  run(set-not-a-number 2 "^$" "Width takes an integer, not \"wide\"" set 1 Width wide --baud 9600)
  run(set-refused 1 "^$" "setting SensorWidth to \"5\" failed" set 1 SensorWidth 5 --baud 9600)
  # At the wrong rate GenCP does not connect: the plug-in's line, exit status 1.
  run(features-wrong-rate 1 "^$" "\\[log\\] CEuresysGrablinkDevice::Open: Caught exception while connecting GenCP: .*did not open.*camera 1 did not answer at 57600 baud; it may listen at another rate: try camhost features 1 --baud 9600 \\(or --baud auto" features 1 --baud 57600)

  # serial: text to the line camera on port B and its answers, from arguments or standard input.
  run(serial 0 "^Simulated Camera Link camera on Port B\r?\nhello world\r?\n$" "^$" serial 2 --baud 9600 "id?" "echo hello world")
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/camhost_serial_input.txt "id?\nbaud?\n")
  set(INPUT ${CMAKE_CURRENT_BINARY_DIR}/camhost_serial_input.txt)
  run(serial-terminal 0 "^Simulated Camera Link camera on Port B\r?\n9600\r?\n$" "talking to camera 2" serial 2 --baud 9600)
  unset(INPUT)
  run(serial-no-camera 2 "^$" "serial needs a CAMERA" serial)

  # resources: the line camera's tree as Hivemap reads it; a camera at another rate answers nothing.
  run(resources 0 "^id \\[R\\] = Simulated Camera Link camera on Port B\r?\ntemp \\[R\\] = 41\\.5 C\r?\nbaud \\[RW\\] = 9600\r?\nbrightness \\[RW\\] = 100\r?\npattern \\[RW\\] = 0\r?\necho \\[W\\]\r?\nhelp \\[R\\] = Commands: .*\r?\n$" "^$"
      resources 2 --baud 9600)
  run(resources-wrong-rate 1 "^$" "reading the resource tree of camera 2\\. \"PC1633 - Grablink Full XR #0 Port B\" failed: the camera did not answer\r?\ncamhost: camera 2 did not answer at 38400 baud; it may listen at another rate: try camhost resources 2 --baud 9600" resources 2)

  # A failing open shows the plug-in's log line and exits with 1.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/camhost_mismatch.ini
       "[interface]\nid = Grabber\n[device]\nid = A\nserial_id = another port\n")
  camhost_path(SIM_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/camhost_mismatch.ini)
  run(open-no-serial-port 1 "^$"
      "\\[log\\] CEuresysGrablinkDevice::Open: Could not determine serial port for interface id: Grabber, device id: A\\. Expected port id is: Grabber - A\\. Detected port id\\(s\\) are: another port\\..*camhost: camera 1\\. \"Grabber A\" did not open"
      open 1)
  unset(SIM_CONFIG)

  # grab: frames from the simulated grabber (30 per second by default), pictures, pause and
  # resume, several cameras at once, and the command line's checks.
  set(grab_dir ${CMAKE_CURRENT_BINARY_DIR}/camhost_grab_pictures)
  file(REMOVE_RECURSE ${grab_dir})
  camhost_path(grab_dir_arg ${grab_dir})
  run(grab-help 0 "Usage: camhost \\[OPTIONS\\] grab CAMERA\\.\\.\\. \\[--frames N \\| --seconds S\\].*Examples" "" grab --help)
  run(grab 0 "camera 1\\. \"PC1633 - Grablink Full XR #0 Port A\": 5 frames of 640 x 480 \\(614400 bytes each\\) in [0-9.]+ s: [0-9.]+ fps, [0-9.]+ MB/s\r?\n$"
      "StartContinuous: 640x480 \\(614400\\)" grab 1 --frames 5)
  run(grab-save 0 "camera 2\\. .*: 4 frames of 64 x 48 \\(6144 bytes each\\).*2 pictures saved in .*saved .*camera2_frame000002\\.tif\r?\nsaved .*camera2_frame000004\\.tif"
      "SetFrameSize\\(64, 48, \"Mono16\", 1X4-1Y\\)" grab 2 --frames 4 --width 64 --height 48 --tap 1X4-1Y --save ${grab_dir_arg} --every 2 --format tiff)
  foreach(n 2 4)
    if(NOT EXISTS ${grab_dir}/camera2_frame00000${n}.tif)
      message("[grab-save] ${grab_dir}/camera2_frame00000${n}.tif was not written")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  # grab --report: one self-contained page with the run's figures and the saved frames inline.
  set(report ${CMAKE_CURRENT_BINARY_DIR}/camhost_grab_report.html)
  file(REMOVE ${report})
  camhost_path(report_arg ${report})
  run(grab-report 0 "2 pictures saved in .*report written to .*camhost_grab_report\\.html"
      "" grab 2 --frames 4 --width 64 --height 48 --save ${grab_dir_arg} --every 2 --report ${report_arg})
  if(EXISTS ${report})
    file(READ ${report} page)
    string(REGEX MATCHALL "data:image/png" thumbnails "${page}")
    list(LENGTH thumbnails count)
    if(NOT page MATCHES "\"frames\":4,.*\"intervalSummary\":{\"medianMs\"" OR NOT count EQUAL 2
       OR page MATCHES "(src|href)=\"https?:|url\\(|@import")
      message("[grab-report] the report lacks the run's figures or its two thumbnails, or links outside")
      math(EXPR failures "${failures} + 1")
    endif()
  else()
    message("[grab-report] ${report} was not written")
    math(EXPR failures "${failures} + 1")
  endif()
  # The saved frames are 16-bit greyscale PNG files of 64 x 48 pixels, compressed (the 6144
  # bytes of a frame in a few hundred): the same writer on both targets, so under Wine too.
  foreach(n 2 4)
    set(picture ${grab_dir}/camera2_frame00000${n}.png)
    if(EXISTS ${picture})
      file(SIZE ${picture} size)
      file(READ ${picture} header LIMIT 26 HEX)
    endif()
    if(NOT EXISTS ${picture} OR NOT header STREQUAL "89504e470d0a1a0a0000000d4948445200000040000000301000"
       OR NOT size LESS 3072)
      message("[grab-report] ${picture} is not a compressed 64 x 48 16-bit greyscale PNG file")
      math(EXPR failures "${failures} + 1")
    endif()
  endforeach()
  run(grab-pause 0 "paused after [0-9]+ frames\r?\n.*resumed\r?\n.*: 6 frames of"
      "StopContinuous.*StartContinuous" grab 1 --frames 6 --pause-at 3)
  run(grab-two-cameras 0 "camera 1\\. .*: 3 frames.*\r?\ncamera 2\\. .*: 3 frames" "" grab 1 2 --frames 3)
  if(NOT EMULATOR)  # the command line's checks are the same code on both targets; Wine starts are dear
    run(grab-no-camera 2 "^$" "grab takes at least one CAMERA" grab)
    run(grab-frames-and-seconds 2 "^$" "either --frames or --seconds" grab 1 --frames 2 --seconds 1)
    run(grab-bad-tap 2 "^$" "--tap takes 1X-1Y, 1X2-1Y or 1X4-1Y" grab 1 --tap 2X-1Y)
    run(grab-every-without-save 2 "^$" "--every applies to pictures" grab 1 --every 2)
    run(grab-camera-twice 2 "^$" "camera 1 is named twice" grab 1 1)
    run(grab-bad-width 2 "^$" "--width takes a whole number from 1 to 65535" grab 1 --width 0)
  endif()
  run(grab-unknown-camera 1 "^$" "no camera \"9\"" grab 9)

  # view: the live viewer (native only; the Windows build lists it as left out).
  if(NOT EMULATOR)
    run(view-help 0 "Usage: camhost \\[OPTIONS\\] view CAMERA\\.\\.\\. \\[--port N\\].*Examples" "" view --help)
    run(view-no-camera 2 "^$" "view takes at least one CAMERA" view)
    run(view-bad-port 2 "^$" "--port takes a whole number from 0 to 65535, not \"70000\"" view 1 --port 70000)
    # The URL first; another address than the loopback warns; --seconds ends it with 0.
    run(view-seconds 0 "^http://0\\.0\\.0\\.0:[0-9]+/\r?\ncamera 1\\. .*open with Gen<i>cam control.*done; every camera stopped and closed"
        "warning: listening on 0\\.0\\.0\\.0: anyone who reaches that address" view 1 --port 0 --seconds 0.5 --bind 0.0.0.0)
    # A camera that does not open is said, the other is served, and the exit status is 1.
    run(view-camera-left-out 1 "^http://127\\.0\\.0\\.1:[0-9]+/\r?\ncamera 1\\. .*done; every camera stopped and closed"
        "camera 2 is left out; the others are served" view 1 2 --control 2 --port 0 --seconds 0.5)
  else()
    run(view-left-out 1 "^$" "view is not part of this build" view 1)
  endif()
  # A start that fails shows the plug-in's log line and exits with 1.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/camhost_grab_fault.ini
       "[system]\nframe_rate = 30\n[interface]\nid = Grabber\n[device]\nid = A\n[fault]\nlibrary = producer\nfunction = DSAllocAndAnnounceBuffer\ncall = 2\nstatus = -1021\n")
  camhost_path(SIM_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/camhost_grab_fault.ini)
  run(grab-start-fails 1 "^$" "\\[log\\] CEuresysGrablinkDevice::StartContinuous: 640x480 \\(614400\\).*StartContinuous failed: GenTL: Out of memory" grab 1)
  unset(SIM_CONFIG)

  # A new user's wrong turns and rough edges: one row each.
  run(set-negative-value 1 "^$" "setting Gain to \"-3\" failed: .*out of range" set 1 Gain -3 --baud 9600)
  run(get-command 1 "^$" "AcquisitionStart is a command: not readable" get 1 AcquisitionStart --baud 9600)
  run(set-command-without-value 0 "^AcquisitionStart executed\r?\n$" "^$" set 1 AcquisitionStart --baud 9600)
  run(serial-no-answer 1 "^\\(no answer\\)\r?\n$" "camera 2\\. .* answered nothing\r?\ncamhost: camera 2 did not answer at 38400 baud; it may listen at another rate: try camhost serial 2 \"id\\?\" --baud 9600"
      serial 2 "id?")
  run(gencp-text-camera 1 "^$" "camera 2 does not answer GenCP \\(it may be a text-command camera: try `serial 2 --baud 9600 help\\?` or `resources 2`\\)"
      features 2 --baud 9600)
  run(baud-auto-gencp 0 "^LS24-000417\r?\n$" "^camhost: camera 1 answers GenCP at 9600 baud\r?\n$" get 1 DeviceSerialNumber --baud auto)
  run(baud-auto-text 0 "^Simulated Camera Link camera on Port B\r?\n$" "^camhost: camera 2 answers a help request at 9600 baud\r?\n$" serial 2 --baud auto "id?")
  run(control-any-case 0 "control method: Serial \\(1\\)" "^$" open 2 --control serial)
  run(feature-any-case 0 "^LS24-000417\r?\n$" "^$" get 1 deviceserialnumber --baud 9600)
  run(entry-any-case 0 "^PixelFormat = Mono12\r?\n$" "^$" set 1 PixelFormat mono12 --baud 9600)
  run(grab-format-tif 0 "1 picture saved in .*saved .*camera2_frame000001\\.tif\r?\n$" "" grab 2 --frames 1 --width 16 --height 8 --save ${grab_dir_arg} --format tif)
  run(grab-single-frame 0 ": 1 frame of 640 x 480 \\(614400 bytes each\\) in [0-9.]+ s: a single frame, no rate\r?\n$" "" grab 1 --frames 1)
  # The stop comes while the grab thread waits for the next frame (two a second), whose wait it
  # ends. On a loaded machine the stop can come before the thread is back in its wait (it then
  # ends without a wait to abort), so the case may take three runs.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/camhost_slow_frames.ini
       "[system]\nframe_rate = 2\n[interface]\nid = Grabber\n[device]\nid = A\n")
  camhost_path(SIM_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/camhost_slow_frames.ini)
  set(ATTEMPTS 3)
  run(grab-stop-line 0 "" "\\[log\\] CEuresysGrablinkDevice::GrabThreadProc: Caught exception: GenTL: Abort \\(normal at stop\\)\r?\n$" grab 1 --frames 1)
  unset(ATTEMPTS)
  unset(SIM_CONFIG)
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/camhost_write_fault.ini
       "[interface]\nid = Grabber\n[device]\nid = A\n[fault]\nlibrary = serial\nfunction = clSerialWrite\ncall = 1\nstatus = -10002\n")
  camhost_path(SIM_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/camhost_write_fault.ini)
  run(serial-write-fails 1 "^$" "sending \"id\\?\" failed: write failed \\(status 0x6\\), 0 of 4 bytes sent" serial 1 --baud 9600 "id?")
  unset(SIM_CONFIG)
  # Natively: the command line's own checks, which are the same code on both targets (Wine
  # starts are dear), and signals, a terminal, /proc and frame timing.
  if(NOT EMULATOR)
    run(options-after-command 0 "interface 1 of 1" "\\[log\\] Euresys Grablink Plugin loaded" interfaces --verbose)
    run(get-category 1 "^$" "ImageFormatControl is a category: not readable" get 1 ImageFormatControl --baud 9600)
    run(set-without-value 2 "^$" "Width needs a VALUE" set 1 Width --baud 9600)
    run(control-near-miss 2 "^$" "\"Serail\" is not a value of Control; the choices are .*Did you mean \"Serial\"\\?" open 2 --control Serail)
    run(feature-near-miss 1 "^$" "no feature \"Widht\"\\. Did you mean \"Width\"\\?" get 1 Widht --baud 9600)
    run(entry-near-miss 2 "^$" "TestPattern has no entry \"Of\"; the entries are Off, .*Did you mean \"Off\"\\?" set 1 TestPattern Of --baud 9600)
    run(baud-auto-text-camera 1 "^$" "camera 2 does not answer GenCP \\(it may be a text-command camera: try `serial 2 --baud 9600 help\\?`" features 2 --baud auto)
    run(tap-any-case 0 "" "SetFrameSize\\(640, 480, \"Mono16\", 1X2-1Y\\)" grab 1 --tap 1x2-1y --frames 1)
    run(open-split-name 2 "^$" "the words \"PC1633 - Grablink Full XR #0 Port A\" name one camera: quote the name" open PC1633 - Grablink Full XR \#0 Port A)
    run(grab-every-beyond-frames 0 "0 pictures saved" "--every 5 is more than the 2 frames: no picture will be saved" grab 1 --frames 2 --save ${grab_dir_arg} --every 5)
    # 3 frames at 2 per second span 2 intervals of 0.5 s: 2 fps (3 when counted as frames over time).
    camhost_path(SIM_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/camhost_slow_frames.ini)
    run(grab-rate-intervals 0 ": 3 frames of .*: (1\\.9|2\\.0|2\\.1) fps" "" grab 1 --frames 3)
    unset(SIM_CONFIG)
    run(grab-save-unwritable 1 "^$" "cannot write into the folder /proc/1: " grab 1 --save /proc/1)
    # A log line that comes while the live line shows starts on a line of its own.
    set(WRAPPER sh ${CMAKE_CURRENT_LIST_DIR}/on_terminal.sh)
    run(grab-log-after-live-line 0 "MB/s *\r?\r?\n\\[log\\] CEuresysGrablinkDevice::StopContinuous" "" grab 1 --frames 20)
    # Ctrl-C: acquisition stopped, the pictures that were queued written whole, the summary, 130.
    set(interrupt_dir ${CMAKE_CURRENT_BINARY_DIR}/camhost_interrupted)
    file(REMOVE_RECURSE ${interrupt_dir})
    set(WRAPPER sh ${CMAKE_CURRENT_LIST_DIR}/interrupt_after_first_line.sh)
    run(grab-interrupted 130 "camera 1\\. .* frames of .*\\(interrupted\\)\r?\ncamera 2\\. .* frames of .*\\(interrupted\\)\r?\n[1-9][0-9]* pictures saved"
        "StopContinuous.*StopContinuous" grab 1 2 --seconds 60 --width 512 --height 512 --save ${interrupt_dir})
    unset(WRAPPER)
    file(GLOB partial ${interrupt_dir}/*.part)
    file(GLOB written ${interrupt_dir}/*.png)
    if(partial OR NOT written)
      message("[grab-interrupted] pictures left unfinished: ${partial}; written: ${written}")
      math(EXPR failures "${failures} + 1")
    endif()
    foreach(picture ${written})
      file(SIZE ${picture} size)
      math(EXPR end "${size} - 8")
      file(READ ${picture} tail OFFSET ${end} HEX)
      if(NOT tail STREQUAL "49454e44ae426082")  # the IEND chunk: the picture is whole
        message("[grab-interrupted] ${picture} is cut off")
        math(EXPR failures "${failures} + 1")
      endif()
    endforeach()
  endif()

  # doctor: one line per check, in order, against the simulated grabber and its failure modes.
  camhost_path(CTI "${SIM_CTI}")
  set(doctor_ports "0 \"PC1633 - Grablink Full XR #0 - Port A\", 1 \"PC1633 - Grablink Full XR #0 - Port B\"")
  run(doctor 0
      "^ok +EURESYS_GRABLINK_GENTL64_CTI = [^\r\n]*grablink_sim\\.cti\r?\nok +the producer loads: [^\r\n]*\r?\nok +the producer exports the 47 GenTL functions that the plug-in requires\r?\nok +the producer initialises \\(GCInitLib\\)\r?\nok +the producer's system lists 1 interface and 2 cameras: camera 1 \"PC1633 - Grablink Full XR #0 Port A\", camera 2 \"PC1633 - Grablink Full XR #0 Port B\"\r?\nok +the serial library clseregl loads \\(Euresys Grablink \\(simulated\\), version 3\\)\r?\nok +the serial library lists 2 ports: ${doctor_ports}\r?\nok +every camera has its serial port: camera 1 on port 0, camera 2 on port 1\r?\nok +camera 1 \"PC1633 - Grablink Full XR #0 Port A\": serial port 0 opens at 38400 bit/s\r?\nok +camera 2 \"PC1633 - Grablink Full XR #0 Port B\": serial port 1 opens at 38400 bit/s\r?\ndoctor: every check passed\\.\r?\n$"
      "^$" doctor)
  run(doctor-help 0 "Usage: camhost \\[OPTIONS\\] doctor \\[--baud RATE\\].*1\\. EURESYS_GRABLINK_GENTL64_CTI.*Examples:.*camhost doctor --baud 9600" "" doctor --help)
  if(NOT EMULATOR)
    run(doctor-bad-baud 2 "^$" "--baud takes a Camera Link rate in bit/s \\(9600, .*921600\\), not \"1234\"" doctor --baud 1234)
    run(doctor-arguments 2 "^$" "doctor takes no arguments but --baud RATE" doctor 1)
  endif()
  # A producer without EventFlush: that check alone fails.
  camhost_path(CTI "${SIM_CTI_NO_EVENTFLUSH}")
  run(doctor-missing-function 1
      "\r?\nFAILED +the producer lacks 1 GenTL function that the plug-in requires: EventFlush\\. Fix: point EURESYS_GRABLINK_GENTL64_CTI at [^\r\n]*\r?\nok +the producer initialises.*doctor: 1 check failed\\.\r?\n$"
      "^$" doctor)
  # Serial identifiers that match no camera: the camera's port is not opened.
  camhost_path(CTI "${SIM_CTI}")
  camhost_path(SIM_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/camhost_mismatch.ini)
  run(doctor-unmatched-ports 1
      "ok +the serial library lists 1 port: 0 \"another port\"\r?\nFAILED +1 camera has no serial port whose identifier matches \\(camera 1 \"Grabber A\" expects \"Grabber - A\"\\)\\. Fix: [^\r\n]*\r?\nskipped +camera 1 \"Grabber A\" at 38400 bit/s: it has no serial port\r?\ndoctor: 1 check failed\\.\r?\n$"
      "^$" doctor)
  # A port that supports only the two slowest rates, and a port in use.
  file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/camhost_doctor_ports.ini
       "[interface]\nid = Grabber\n[device]\nid = A\nbaud_mask = 3\n[device]\nid = B\n[fault]\nlibrary = serial\nfunction = clSerialInit\ncall = 2\nstatus = -10003\n")
  camhost_path(SIM_CONFIG ${CMAKE_CURRENT_BINARY_DIR}/camhost_doctor_ports.ini)
  run(doctor-ports-fail 1
      "FAILED +camera 1 \"Grabber A\": serial port 0 opens but does not take 57600 bit/s: [^\r\n]+\\. Fix: choose a rate that the grabber's port supports \\(9600, 19200\\)[^\r\n]*\r?\nFAILED +camera 2 \"Grabber B\": serial port 1 does not open: [^\r\n]+\\. Fix: close every other program that uses the port[^\r\n]*\r?\ndoctor: 2 checks failed\\.\r?\n$"
      "^$" doctor --baud 57600)
  unset(SIM_CONFIG)
  # Without the variable the producer is not checked; the serial library still is.
  set(CTI "UNSET")
  run(doctor-no-variable 1
      "^FAILED +EURESYS_GRABLINK_GENTL64_CTI is not set: the plug-in registers nothing\\. Fix: set it[^\r\n]*\r?\nskipped +the producer: [^\r\n]*\r?\nok +the serial library clseregl loads[^\r\n]*\r?\nok +the serial library lists 2 ports: ${doctor_ports}\r?\nskipped +the cameras' serial ports: the producer lists no camera\r?\ndoctor: 1 check failed\\.\r?\n$"
      "^$" doctor)

  camhost_path(CTI "${SIM_CTI}")
  # The simulated grabber's configuration as a new user gets it wrong: each error once, on
  # standard error, naming the variable, the file, the line of the entry and the reason; a
  # warning for what neither simulator reads. A row each: name, exit status, the file's text,
  # what standard error shows, and the command.
  set(sim_config_dir ${CMAKE_CURRENT_BINARY_DIR}/camhost_sim_config)
  file(REMOVE_RECURSE ${sim_config_dir})
  file(MAKE_DIRECTORY ${sim_config_dir}/folder)
  function(sim_config name rc text err)
    file(WRITE ${sim_config_dir}/${name}.ini "${text}")
    camhost_path(SIM_CONFIG ${sim_config_dir}/${name}.ini)
    run(sim-config-${name} ${rc} "" "${err}" ${ARGN})
    set(failures ${failures} PARENT_SCOPE)
  endfunction()
  set(one_port "[interface]\nid = Grabber\n[device]\nid = A\n")
  string(ASCII 1 control_byte)
  sim_config(serial-camera-kind 1 "${one_port}camera = gencpp\n"
    "^clseregl: simulator configuration GRABLINK_SIM_CONFIG=\"[^\"]*serial-camera-kind\\.ini\", line 5: camera must be line or gencp, not 'gencpp' \\(did you mean 'gencp'\\?\\)\r?\n\\[log\\] CEuresysGrablinkDevice::Open: Could not determine serial port"
    open 1)
  sim_config(serial-camera-baud 1 "${one_port}camera_baud = 12345\n"
    "^clseregl: simulator configuration [^\n]*serial-camera-baud\\.ini\", line 5: camera_baud is not a Camera Link baud rate\r?\n\\[log\\]" open 1)
  sim_config(serial-gencp-baud-mask 1 "${one_port}camera = gencp\ngencp_baud_mask = 0x2\n"
    "^clseregl: [^\n]*, line 6: gencp_baud_mask must hold 9600 \\(0x1\\)" open 1)
  sim_config(serial-wire-timing 1 "${one_port}wire_timing = maybe\n" "^clseregl: [^\n]*, line 5: 'wire_timing' is not a flag" open 1)
  sim_config(serial-gencp-xml-file 1 "${one_port}camera = gencp\ngencp_xml_file = /no/such/camera.xml\n"
    "^clseregl: [^\n]*, line 6: cannot read gencp_xml_file /no/such/camera\\.xml" open 1)
  sim_config(frame-rate-zero 1 "[system]\nframe_rate = 0\n${one_port}"
    "^grablink_sim: [^\n]*, line 2: frame_rate must be a positive number of frames per second, or max" list)
  sim_config(frame-rate-negative 1 "${one_port}frame_rate = -30\n" "^grablink_sim: [^\n]*, line 5: frame_rate must be a positive number" list)
  sim_config(frame-rate-not-finite 1 "${one_port}frame_rate = inf\n" "^grablink_sim: [^\n]*, line 5: frame_rate must be a positive number[^\n]*not inf" list)
  sim_config(duplicate-device 1 "${one_port}[device]\nid = A\n"
    "^grablink_sim: [^\n]*, line 6: a second device with id \"A\" on interface \"Grabber\" \\(first at line 4\\)" list)
  sim_config(unknown-key 0 "[system]\nfram_rate = 30\n${one_port}"
    "^grablink_sim: warning: simulator configuration [^\n]*unknown-key\\.ini\", line 2: unknown key 'fram_rate' in \\[system\\] \\(did you mean 'frame_rate'\\?\\); it is ignored\r?\n$" list)
  sim_config(unknown-section 0 "${one_port}[devise]\nid = B\n"
    "^grablink_sim: warning: [^\n]*, line 5: unknown section \\[devise\\] \\(did you mean 'device'\\?\\); its entries are ignored\r?\n$" list)
  sim_config(empty-file 1 "" "^grablink_sim: simulator configuration GRABLINK_SIM_CONFIG=\"[^\"]*empty-file\\.ini\": is empty\r?\n" list)
  sim_config(binary-file 1 "${one_port}${control_byte}\n" "^grablink_sim: [^\n]*binary-file\\.ini\", line 5: is not a text file \\(byte 0x01\\)" list)
  # The file's path itself: a folder, or nothing there.
  camhost_path(SIM_CONFIG ${sim_config_dir}/folder)
  run(sim-config-folder 1 "^0 cameras found" "^grablink_sim: simulator configuration GRABLINK_SIM_CONFIG=\"[^\"]*folder\": is a folder, not a file\r?\n" list)
  camhost_path(SIM_CONFIG ${sim_config_dir}/no-such-file.ini)
  run(sim-config-missing-file 1 "^0 cameras found" "^grablink_sim: [^\n]*no-such-file\\.ini\": cannot be read" list)
  unset(SIM_CONFIG)
endif()
set(CTI "no-such-producer.cti")
run(list-unloadable-producer 1 "^0 cameras found\\." "\\[log\\] CEuresysGrablinkInterface::FindDevices: Caught exception while scanning for interfaces: failed to load cti library.*camhost: discovery failed" list)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} camhost case(s) failed")
endif()
