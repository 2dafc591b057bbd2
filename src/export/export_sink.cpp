/*
 * Builds the HDF5 side of an export from the request: the constructor makes one group per planned
 * channel and the events table, which share one chunk writer and one set of dataset options. Rows
 * and events then go into them until finish() completes the groups and the table, drains the
 * writer, and only then writes the attributes and the losses. finish() has to be the last call,
 * since it lets the groups go.
 */
#include "export_sink.h"

#include "export_attributes.h"
#include "h5_types.h"
#include "losses_table.h"

namespace velk_export_detail {

namespace {

filter_settings filters_of(const velk_export_request& q) {
    filter_settings f;
    f.deflate_level = q.deflate_level;
    f.shuffle = q.shuffle;
    return f;
}

dataset_options options_of(const velk_export_request& q) {
    dataset_options o;
    o.filters = filters_of(q);
    o.hdf5_pipeline = q.hdf5_pipeline;
    return o;
}

// The names keep the order of groups_, so entry i of the rows handed to add_event belongs to group
// i.
std::vector<std::string> group_names(const std::vector<planned_channel>& cs) {
    std::vector<std::string> names;
    for (const planned_channel& c : cs) names.push_back(c.group);
    return names;
}

// HDF5's pipeline needs no threads of the writer: it filters on its own.
filter_settings writer_filters(const velk_export_request& q) {
    return q.hdf5_pipeline ? filter_settings{} : filters_of(q);
}

void mark_time(hid_t parent, const char* name) {
    velk_h5::handle d(H5Dopen2(parent, name, H5P_DEFAULT), std::string("opening ") + name);
    velk_h5::set_text_attr(d.get(), "units", time_units);
}

}  // namespace

export_sink::export_sink(hid_t file, const velk_export_request& q, const std::vector<planned_channel>& channels)
    : file_(file), request_(q), options_(options_of(q)), writer_(writer_filters(q), q.threads, 0),
      events_(file, group_names(channels), &writer_, options_) {
    for (const planned_channel& c : channels)
        groups_.push_back(std::make_unique<channel_group>(file, c.group, &writer_, options_, q.chunk_rows));
}

// An export given up half-way: the writer's threads end before the
// datasets they may still write to close.
export_sink::~export_sink() { writer_.stop(); }

void export_sink::finish(const std::vector<channel_facts>& channels, const root_facts& root,
                         const std::vector<velk_export_loss>& reader_losses, std::vector<velk_export_loss>* all) {
    *all = reader_losses;
    for (size_t i = 0; i < groups_.size(); ++i) {
        channel_group& g = *groups_[i];
        g.finish();
        for (const auto& [reason, count] : g.lost()) all->push_back({"", g.name(), reason, count});
    }
    events_.finish();
    writer_.drain();
    for (size_t i = 0; i < groups_.size(); ++i) {
        // channels[i] describes groups_[i], so the facts must come in the order of the planned
        // channels.
        write_channel_attributes(groups_[i]->id(), channels[i], groups_[i]->variable());
        mark_time(groups_[i]->id(), "time");
    }
    velk_h5::set_text_attr(events_.id(), "time_units", time_units);
    write_losses(file_, *all);
    write_root_attributes(file_, request_, root);
    // Row counts must be read before this: rows() indexes groups_, which is empty from here on.
    groups_.clear();
}

}  // namespace velk_export_detail
