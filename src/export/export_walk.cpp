/*
 * Compiles the export walk for the three reader generations: export_with builds an export_walker
 * for one request and plan, runs it once and returns its status.
 */
#include "export_walk.h"

#include "export_walk_impl.h"
#include "velk_generation.h"

namespace velk_export_detail {

template <class G>
int export_with(const velk_export_request& q, const export_plan& p, output_file& out, bool probing,
                velk_export_result* res) {
    export_walker<G> w(q, p, res);
    return w.run(out, probing);
}

// Other sources see only the template's declaration, so a generation without an instantiation here
// fails at link time.
template int export_with<velk_gen_legacy>(const velk_export_request&, const export_plan&, output_file&, bool,
                                          velk_export_result*);
template int export_with<velk_gen_2010>(const velk_export_request&, const export_plan&, output_file&, bool,
                                        velk_export_result*);
template int export_with<velk_gen_2024>(const velk_export_request&, const export_plan&, output_file&, bool,
                                        velk_export_result*);

}  // namespace velk_export_detail
