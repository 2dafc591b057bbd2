// velk_daq_export -o OUT.h5 (FILE... | --list LISTFILE | --exp E ...) --channel TEXT...:
// the requested channels of DAQ raw files as one HDF5 file.
#include "export_cli.h"
#include "tool_info.h"

int main(int argc, char** argv) {
    if (velk_tool_info_option(argc, argv, VELK_TOOL_NAME, velk_export_help)) return 0;
    velk_library_output_to_stderr quiet;
    return velk_export_tool(argc, argv);
}
