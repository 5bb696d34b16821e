# shellcheck shell=bash
# The machine configuration run.sh gives the working folder: which variant
# of each part runs, and the simulated hardware behind the hardware variants.
#
# By default (ARVEX_RUN_MACHINE=hardware) the parts run on their hardware
# variants over simulated hardware: the axes and the motion system on the drive layer over
# the simulated motion library (the working folder gets the drive setup
# archives and drive software; the simulated drives keep their flash in
# technosoft/simulated/), the main spindle on its serial drive protocol
# against a simulated drive on a pseudo-terminal, and the clamp, door, safety
# circuit, mister, vacuum and drill on the I/O daemon `morvane-plc --sim`
# over MQTT, and the probe on the drives: the simulated drives read the
# probe arm over what a stand-in operator puts on the chuck (the calibration
# disk while the probe is calibrated, which the machine does at every start,
# else the blank the job's lens describes, the usual blank filling in what
# the job leaves out: ARVEX_SIM_BLANK, see README).
# ARVEX_RUN_MACHINE=simulated runs every part on its simulated variant (the
# daemon then runs beside the application, unused).
#
# machine_config_write RUN_DIR ROOT MQTT_URL
machine_config_write() {
  local run_dir=$1 root=$2 mqtt=$3
  mkdir -p "$run_dir/setup" "$run_dir/technosoft"
  # The drive setups the axes load at start-up and the drive software the
  # drives are flashed with, as the drive maker ships them; a technician's
  # own files stay.
  local setup
  for setup in "$root"/technosoft/*.t.zip "$root"/technosoft/*.sw "$root"/technosoft/*.sw.sha256; do
    [ -e "$run_dir/technosoft/$(basename "$setup")" ] || cp "$setup" "$run_dir/technosoft/"
  done
  local simulated=false
  case "${ARVEX_RUN_MACHINE:-hardware}" in
    simulated) simulated=true ;;
    hardware) ;;
    *) echo "run.sh: ARVEX_RUN_MACHINE is 'simulated' or 'hardware', not '${ARVEX_RUN_MACHINE}'" >&2; return 1 ;;
  esac
  # Rewritten at every run: the configuration is the script's choice, the
  # rest of the working folder is the machine's.
  cat > "$run_dir/setup/machine.xml" <<XML
<?xml version="1.0"?>
<root>
<hardware>
<SimulationMode valid="yes" empty="no">$simulated</SimulationMode>
<SimulatedHardware valid="yes" empty="no">true</SimulatedHardware>
<OperatorDoor_Rev valid="yes" empty="no">A</OperatorDoor_Rev>
<LensClamp_Rev valid="yes" empty="no">A</LensClamp_Rev>
<Spindle_Rev valid="yes" empty="no">A</Spindle_Rev>
<Probe_Rev valid="yes" empty="no">A</Probe_Rev>
<Mister_Rev valid="yes" empty="no">A</Mister_Rev>
<Vacuum_Rev valid="yes" empty="no">A</Vacuum_Rev>
<Safety_Rev valid="yes" empty="no">A</Safety_Rev>
<DrillRevision valid="yes" empty="no">A</DrillRevision>
<MqttAddr valid="yes" empty="no">$mqtt</MqttAddr>
<SerialNumber valid="yes" empty="no">SIM0001</SerialNumber>
</hardware>
</root>
XML
}
