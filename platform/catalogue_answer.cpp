// Answer records of the run catalogue: their release.
#include <cstdlib>

#include "run_catalogue.h"

// Builds an answer record from strdup copies and releases it with the matching free and delete, so
// both functions must change together.
void release_root_xml_files(std::vector<velk_root_xml_files*>& list) {
    for (velk_root_xml_files* rec : list) {
        if (rec == nullptr) continue;
        for (char* name : rec->rfiles) free(name);
        free(rec->xmlfile);
        delete rec;
    }
    list.clear();
}
