// Answer records of the run catalogue: making and releasing them.
#include "catalogue_answer.h"

#include <cstdlib>
#include <cstring>
#include <new>

// The names are malloc'ed strings and go to free(), while the record itself goes to delete; null
// entries are skipped.
void release_root_xml_files(std::vector<velk_root_xml_files*>& list) {
    for (velk_root_xml_files* rec : list) {
        if (rec == nullptr) continue;
        for (char* name : rec->rfiles) free(name);
        free(rec->xmlfile);
        delete rec;
    }
    // Drops the dangling pointers, so a second call on the same list frees nothing twice.
    list.clear();
}

namespace velk_catalogue {

velk_root_xml_files* make_record(const std::vector<std::string>& names) {
    // The one-element list lets the failure path below hand a half-filled record to
    // release_root_xml_files().
    std::vector<velk_root_xml_files*> holder(1, new (std::nothrow) velk_root_xml_files);
    if (holder[0] == nullptr) return nullptr;
    holder[0]->rfiles.reserve(names.size());
    for (const std::string& n : names) {
        char* copy = strdup(n.c_str());
        if (copy == nullptr) {
            release_root_xml_files(holder);
            return nullptr;
        }
        holder[0]->rfiles.push_back(copy);
    }
    return holder[0];
}

}  // namespace velk_catalogue
