# Runs camhost with several command lines and checks exit status and output.
#   -DCAMHOST=<camhost executable> [-DEMULATOR=<runner, e.g. Wine>]
set(failures 0)

# run(<name> <expected exit status> <stdout regex> <stderr regex> <args...>)
# Set CTI to a value or to UNSET before calling.
function(run name expected_rc out_regex err_regex)
  if(CTI STREQUAL "UNSET")
    set(env_cmd ${CMAKE_COMMAND} -E env --unset=EURESYS_GRABLINK_GENTL64_CTI)
  else()
    set(env_cmd ${CMAKE_COMMAND} -E env "EURESYS_GRABLINK_GENTL64_CTI=${CTI}")
  endif()
  execute_process(COMMAND ${env_cmd} ${EMULATOR} ${CAMHOST} ${ARGN}
                  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(ok TRUE)
  if(NOT rc STREQUAL "${expected_rc}")
    set(ok FALSE)
    message("[${name}] exit status ${rc}, expected ${expected_rc}")
  endif()
  if(NOT out MATCHES "${out_regex}")
    set(ok FALSE)
    message("[${name}] standard output does not match: ${out_regex}")
  endif()
  if(NOT err MATCHES "${err_regex}")
    set(ok FALSE)
    message("[${name}] standard error does not match: ${err_regex}")
  endif()
  if(ok)
    message(STATUS "[${name}] ok")
  else()
    message("---- stdout\n${out}---- stderr\n${err}----")
    math(EXPR n "${failures} + 1")
    set(failures ${n} PARENT_SCOPE)
  endif()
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
  set(CTI "${SIM_CTI}")
  if(EMULATOR)
    string(REPLACE "/" "\\" CTI "Z:${SIM_CTI}")  # the Windows build sees the file through Wine's Z: drive
  endif()
  set(port_a "1\\. \"PC1633 - Grablink Full XR #0 Port A\"  InterfaceIndex=0 InterfaceID=\"PC1633 - Grablink Full XR #0\" DeviceIndex=0 DeviceID=\"Port A\"")
  set(port_b "2\\. \"PC1633 - Grablink Full XR #0 Port B\"  InterfaceIndex=0 InterfaceID=\"PC1633 - Grablink Full XR #0\" DeviceIndex=1 DeviceID=\"Port B\"")
  run(list 0 "^${port_a}\r?\n${port_b}\r?\n2 cameras found\\." "^$" list)
  run(list-help 0 "Usage: camhost \\[OPTIONS\\] list.*InterfaceIndex" "" list --help)
  run(list-arguments 2 "^$" "list takes no arguments" list extra)
endif()
set(CTI "no-such-producer.cti")
run(list-unloadable-producer 1 "^0 cameras found\\." "\\[log\\] CEuresysGrablinkInterface::FindDevices: Caught exception while scanning for interfaces: failed to load cti library.*camhost: discovery failed" list)

if(failures GREATER 0)
  message(FATAL_ERROR "${failures} camhost case(s) failed")
endif()
