// The client file mirror against two stores, each beside rclone on the same data in the same run:
//   - a fast store that measures the client, not the server: nginx (Debian) serving the objects as static files,
//     with the ListObjectsV2 pages of every prefix written beforehand (one file per prefix and continuation
//     token; the signature headers are ignored);
//   - the S3 peer of the tests (s3rver behind the strict signature check), which is itself the limit: its one
//     JavaScript thread serves every client, so there the question is how well a client uses the store.
// Scenarios on the fast store: a cold mirror of 2,000 and of 10,000 files of 4 KiB, the warm run over them
// (everything current, MD5 entity tags), and 4 files of 256 MiB (also in turn with rclone, and 4 of 64 MiB for the
// peak memory); on the S3 peer: a cold mirror of 10,000 files
// of 4 KiB and the warm run over them, also each in turn with rclone round after round (the ratios of each round
// in the summary). Each prints files/s, MB/s, CPU seconds and peak RSS, and on the S3 peer the CPU seconds that
// the store's processes spent meanwhile. The same data is
// fetched with `rclone sync --transfers 16 --checksum --fast-list` from the same server, and the local check of
// the 10,000 files (sizes and MD5s, as the mirror makes it) runs beside `md5sum` over the same files. A summary
// of the ratios follows the benchmark table.
//
// Needs nginx and rclone on PATH and the test peers (scripts/setup installs all). QM_MIRROR_BENCH_DIR picks the
// work folder (default: a fresh folder in the temporary directory, removed at the end); it holds about 3 GiB at
// its peak, and the S3 peer's store, seeded by the first run, is kept there for later ones. A filter (--benchmark_filter) that names no S3-peer scenario does not start the peer.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/channel.hpp"
#include "net/url.hpp"
#include "support/s3_peer.hpp"
#include "support/peak_memory.hpp"
#include "support/support.hpp"
#include "sync/client_mirror.hpp"
#include "sync/s3_list.hpp"
#include "sync/s3_sign.hpp"
#include "sync/transfer_stage.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr std::string_view kBucket = "qm";
constexpr std::string_view kSlug = "bench";
const qm::sync::S3Auth kAuth{"QMBENCHACCESS", "qm-bench-secret", "us-east-1"};

enum class StoreKind { Fast, Peer };

struct Dataset {
    std::string name;
    std::string version;  // each data set is a version of its own, so that no listing sees another's objects
    int files;
    std::uint64_t file_size;
    StoreKind store = StoreKind::Fast;
};

const std::vector<Dataset>& datasets() {
    static const std::vector<Dataset> d{{"small2000", "b2000", 2000, 4096},
                                        {"small10000", "b10000", 10000, 4096},
                                        {"large4", "blarge", 4, 256ull << 20},
                                        {"large4x64", "blarge64", 4, 64ull << 20},
                                        {"peer10000", "p10000", 10000, 4096, StoreKind::Peer}};
    return d;
}

// The bytes and the MD5 of the data set's files, the same on both stores: 64-bit words of a generator seeded
// with the file count, file after file.
template <class Sink>
void generate_files(const Dataset& d, Sink&& sink) {
    auto prefixes = qm::sync::client_listing_prefixes(d.version, kSlug);
    const std::string& build = prefixes[static_cast<std::size_t>(qm::sync::ClientListing::Build)];
    std::mt19937_64 gen(d.files);
    std::vector<std::uint64_t> block(std::min<std::uint64_t>(d.file_size, 1 << 20) / 8);
    for (int i = 0; i < d.files; ++i) {
        // Folders of folders: the store lists them incompletely with a delimiter.
        std::string key = fmt::format("{}data/d{:03}/f{:05}.bin", build, i / 100, i);
        sink(key, [&](auto&& write) {
            for (std::uint64_t written = 0; written < d.file_size; written += block.size() * 8) {
                for (auto& v : block) v = gen();
                write(reinterpret_cast<const char*>(block.data()), block.size() * 8);
            }
        });
    }
}

// What a scenario needs of its store.
struct StoreRef {
    std::string base_url;  // the bucket
    std::string endpoint;  // the server, for rclone
    std::string bucket;
    qm::sync::S3Auth auth;
};

struct Figures {
    double wall_s = 0, cpu_s = 0, peak_rss_mb = 0;
    double store_cpu_s = 0;  // the S3 peer's processes (store and front) while the run lasted; 0 for nginx
    // Of store_cpu_s: the store's JavaScript thread (its requests are served there one at a time, so this is
    // the floor of any client's wall time on it), and the front.
    double store_js_s = 0, front_cpu_s = 0;
    double store_js_wait_s = 0;  // the time that thread was ready to run but waited for a core of the machine
    std::uint64_t files = 0, bytes = 0;
    double files_per_s() const { return wall_s > 0 ? files / wall_s : 0; }
    double mb_per_s() const { return wall_s > 0 ? bytes / 1e6 / wall_s : 0; }
};

// Every repetition's figures per scenario.
std::map<std::string, std::vector<Figures>>& runs() {
    static std::map<std::string, std::vector<Figures>> r;
    return r;
}

// Per scenario the repetition of median wall time: this machine's timings scatter by a tenth and more from
// one run to the next, so one run says little about a ratio near 1.
std::map<std::string, Figures> medians() {
    std::map<std::string, Figures> out;
    for (auto [name, figures] : runs()) {
        std::sort(figures.begin(), figures.end(), [](const Figures& a, const Figures& b) { return a.wall_s < b.wall_s; });
        out[name] = figures[figures.size() / 2];
    }
    return out;
}

double cpu_seconds(int who) {
    rusage u{};
    getrusage(who, &u);
    auto s = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return s(u.ru_utime) + s(u.ru_stime);
}

int free_port() {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(fd);
    return ntohs(a.sin_port);
}

bool accepts_connections(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    const bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return ok;
}


// The CPU seconds that a process has used so far (user and system), from /proc; 0 when it cannot be read.
double process_cpu_seconds(int pid, int thread = 0) {
    std::ifstream in(thread ? fmt::format("/proc/{}/task/{}/stat", pid, thread) : fmt::format("/proc/{}/stat", pid));
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto end_of_name = stat.rfind(')');
    if (end_of_name == std::string::npos) return 0;
    std::istringstream fields(stat.substr(end_of_name + 2));
    std::string field;
    unsigned long long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) user = std::stoull(field);
        if (i == 15) system = std::stoull(field);
    }
    return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

// The seconds that a thread has waited, ready to run, for a core (the scheduler's run-queue time); 0 when it
// cannot be read.
double thread_wait_seconds(int pid, int thread) {
    std::ifstream in(fmt::format("/proc/{}/task/{}/schedstat", pid, thread));
    unsigned long long on_cpu = 0, waiting = 0;
    if (!(in >> on_cpu >> waiting)) return 0;
    return static_cast<double>(waiting) / 1e9;
}

class Md5 {
public:
    Md5() : ctx_(EVP_MD_CTX_new()) { EVP_DigestInit_ex(ctx_, EVP_md5(), nullptr); }
    ~Md5() { EVP_MD_CTX_free(ctx_); }
    void add(const void* p, std::size_t n) { EVP_DigestUpdate(ctx_, p, n); }
    std::string hex() {
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int len = 0;
        EVP_DigestFinal_ex(ctx_, md, &len);
        std::string out;
        for (unsigned i = 0; i < len; ++i) out += fmt::format("{:02x}", md[i]);
        return out;
    }

private:
    EVP_MD_CTX* ctx_;
};

struct Listed {
    std::string key, etag;
    std::uint64_t size;
};

// The fast store: the objects below www/qm/, the listing pages below www/lists/<encoded prefix>/.
class FastStore {
public:
    explicit FastStore(fs::path dir) : dir_(std::move(dir)) {
        for (const auto& d : datasets()) make_dataset(d);
        start_nginx();
    }
    ~FastStore() {
        if (!nginx_) return;
        nginx_->kill(SIGTERM);  // nginx's fast shutdown: the workers end with it
        nginx_->wait(std::chrono::seconds(10));
    }
    StoreRef ref() const {
        return {fmt::format("http://127.0.0.1:{}/{}", port_, kBucket), fmt::format("http://127.0.0.1:{}", port_),
                std::string(kBucket), kAuth};
    }
    bool ok() const { return ok_; }

private:
    void make_dataset(const Dataset& d) {
        if (d.store != StoreKind::Fast) return;
        auto prefixes = qm::sync::client_listing_prefixes(d.version, kSlug);
        std::vector<Listed> objects;
        generate_files(d, [&](const std::string& key, auto&& fill) {
            fs::path file = dir_ / "www" / kBucket / key;
            fs::create_directories(file.parent_path());
            std::ofstream out(file, std::ios::binary);
            Md5 md5;
            fill([&](const char* p, std::size_t n) {
                out.write(p, static_cast<std::streamsize>(n));
                md5.add(p, n);
            });
            objects.push_back({key, md5.hex(), d.file_size});
        });
        for (std::size_t i = 0; i < prefixes.size(); ++i) {
            auto l = static_cast<qm::sync::ClientListing>(i);
            bool holds = l == qm::sync::ClientListing::Build || l == qm::sync::ClientListing::VersionRoot;
            write_pages(prefixes[i], holds ? objects : std::vector<Listed>{});
        }
    }

    // ListObjectsV2 pages of 1,000 keys, chained by the tokens "t1", "t2", ...
    void write_pages(const std::string& prefix, const std::vector<Listed>& objects) {
        fs::path folder = dir_ / "www" / "lists" / qm::http::encode_component(prefix);
        fs::create_directories(folder);
        std::size_t page = 0;
        for (std::size_t from = 0; page == 0 || from < objects.size(); from += 1000, ++page) {
            std::size_t to = std::min(objects.size(), from + 1000);
            bool more = to < objects.size();
            std::string xml = fmt::format(
                "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListBucketResult "
                "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>{}</Name><Prefix>{}</Prefix>"
                "<KeyCount>{}</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>{}</IsTruncated>",
                kBucket, prefix, to - from, more ? "true" : "false");
            for (std::size_t i = from; i < to; ++i)
                xml += fmt::format("<Contents><Key>{}</Key><LastModified>2026-01-01T00:00:00.000Z</LastModified>"
                                   "<ETag>&quot;{}&quot;</ETag><Size>{}</Size><StorageClass>STANDARD</StorageClass>"
                                   "</Contents>",
                                   objects[i].key, objects[i].etag, objects[i].size);
            if (more) xml += fmt::format("<NextContinuationToken>t{}</NextContinuationToken>", page + 1);
            xml += "</ListBucketResult>";
            std::ofstream(folder / (page == 0 ? "page.xml" : fmt::format("paget{}.xml", page))) << xml;
        }
    }

    void start_nginx() {
        port_ = free_port();
        auto d = dir_.string();
        std::ofstream(dir_ / "nginx.conf") << fmt::format(R"CONF(
daemon off;
worker_processes 4;
pid {0}/nginx.pid;
error_log {0}/error.log;
events {{ worker_connections 4096; }}
http {{
    access_log off;
    sendfile on;
    tcp_nopush on;
    keepalive_requests 1000000;
    etag off;
    client_body_temp_path {0}/tmp-body;
    proxy_temp_path {0}/tmp-proxy;
    fastcgi_temp_path {0}/tmp-fcgi;
    uwsgi_temp_path {0}/tmp-uwsgi;
    scgi_temp_path {0}/tmp-scgi;
    default_type application/octet-stream;
    map $args $token {{ "~(^|&)continuation-token=(?<t>[^&]*)" $t; default ""; }}
    server {{
        listen 127.0.0.1:{1};
        root {0}/www;
        location = /{2}/ {{
            default_type application/xml;
            try_files /lists/$arg_prefix/page$token.xml =404;
        }}
        location = /{2} {{
            default_type application/xml;
            try_files /lists/$arg_prefix/page$token.xml =404;
        }}
        location / {{
            if (-d $request_filename) {{ return 404; }}
        }}
    }}
}}
)CONF",
                                                          d, port_, kBucket);
        // A child of this process that gets SIGTERM when the bench ends, however it ends (its workers with it).
        nginx_ = std::make_unique<qm::test::Process>(qm::test::Process::Options{
            .args = {"nginx", "-c", (dir_ / "nginx.conf").string()}, .death_signal = SIGTERM});
        ok_ = qm::test::eventually([&] { return !nginx_->running() || accepts_connections(port_); }) && nginx_->running();
    }

    fs::path dir_;
    int port_ = 0;
    bool ok_ = false;
    std::unique_ptr<qm::test::Process> nginx_;
};

// The S3 peer of the tests with the data sets that name it, seeded through the store itself.
class PeerStore {
public:
    // A store folder that is named is seeded once and served again by later runs (seeding takes minutes).
    explicit PeerStore(std::optional<fs::path> directory) {
        qm::test::S3Peer::Options options;
        options.directory = std::move(directory);
        options.bucket = std::string(kBucket);
        options.also_signed = {"accept-encoding;host;x-amz-content-sha256;x-amz-date"};  // rclone's object GETs
        for (const auto& d : datasets()) {
            if (d.store != StoreKind::Peer) continue;
            generate_files(d, [&](const std::string& key, auto&& fill) {
                std::string bytes;
                bytes.reserve(d.file_size);
                fill([&](const char* p, std::size_t n) { bytes.append(p, n); });
                options.objects.push_back({key, std::move(bytes)});
            });
        }
        peer_ = std::make_unique<qm::test::S3Peer>(std::move(options));
        if (!peer_->failure().empty()) std::cerr << "the S3 peer did not start: " << peer_->failure() << "\n";
    }
    StoreRef ref() const {
        const auto& o = peer_->options();
        auto base = peer_->base_url();
        return {base, base.substr(0, base.rfind('/')), o.bucket, {o.access_key, o.secret_key, o.region}};
    }
    bool ok() const { return peer_->failure().empty(); }
    // What the store's processes have spent so far: the store serves every client from one JavaScript thread,
    // so this is the work that a client's requests cost it, whatever else the machine runs.
    double cpu_seconds() const {
        double sum = 0;
        for (int pid : peer_->pids()) sum += process_cpu_seconds(pid);
        return sum;
    }
    struct CpuParts {
        double js = 0, front = 0, js_wait = 0;
    };
    CpuParts cpu_parts() const {
        auto pids = peer_->pids();
        if (pids.size() < 2) return {};
        return {process_cpu_seconds(pids[0], pids[0]), process_cpu_seconds(pids[1]), thread_wait_seconds(pids[0], pids[0])};
    }

private:
    std::unique_ptr<qm::test::S3Peer> peer_;
};

struct World {
    fs::path dir;
    bool own_dir = false;
    std::unique_ptr<FastStore> fast;
    std::unique_ptr<PeerStore> peer;
    qm::http::Client client = *qm::http::Client::create({});

    World() {
        if (const char* d = std::getenv("QM_MIRROR_BENCH_DIR")) {
            dir = d;
        } else {
            std::random_device rd;
            dir = fs::temp_directory_path() / fmt::format("qm-mirror-bench-{:08x}", rd());
            own_dir = true;
        }
        fs::create_directories(dir);
    }
    ~World() {
        fast.reset();
        peer.reset();
        if (own_dir) fs::remove_all(dir);
    }
    // The store of a data set, started at its first use.
    bool ready(StoreKind kind) {
        if (kind == StoreKind::Fast) {
            if (!fast) fast = std::make_unique<FastStore>(dir / "store");
            return fast->ok();
        }
        if (!peer) peer = std::make_unique<PeerStore>(own_dir ? std::nullopt : std::optional<fs::path>(dir / "peer-store"));
        return peer->ok();
    }
    StoreRef store(const Dataset& d) { return d.store == StoreKind::Fast ? fast->ref() : peer->ref(); }
    double store_cpu_seconds(const Dataset& d) const { return d.store == StoreKind::Peer ? peer->cpu_seconds() : 0; }
    PeerStore::CpuParts store_cpu_parts(const Dataset& d) const {
        return d.store == StoreKind::Peer ? peer->cpu_parts() : PeerStore::CpuParts{};
    }
    fs::path target(std::string_view who, const Dataset& d) const { return dir / "out" / who / d.name; }
};

World& world() {
    static World w;
    return w;
}

qm::sync::ClientManifest bench_manifest(const Dataset& d) {
    qm::sync::ClientManifest m;
    m.server_slug = std::string(kSlug);
    m.minecraft_version = d.version;
    m.protected_paths = qm::sync::default_protected_paths();
    m.ignored_paths = qm::sync::default_ignored_paths();
    m.no_overwrite_paths = qm::sync::default_no_overwrite_paths();
    return m;
}

void add_store_parts(Figures& f, const PeerStore::CpuParts& before, const PeerStore::CpuParts& after) {
    f.store_js_s = after.js - before.js;
    f.front_cpu_s = after.front - before.front;
    f.store_js_wait_s = after.js_wait - before.js_wait;
}

// One mirror run with a reader draining the progress channel, as the launch does.
Figures run_mirror(const Dataset& d, bool cold) {
    auto& w = world();
    auto target = w.target("qm", d);
    if (cold) fs::remove_all(target);
    fs::create_directories(target);
    auto [tx, rx] = qm::Channel<qm::sync::SyncProgress>::make(50);
    std::uint64_t reports = 0;
    std::jthread reader([&, r = std::move(rx)]() mutable {
        while (r.recv()) ++reports;
    });
    qm::test::reset_peak_rss();
    double cpu0 = cpu_seconds(RUSAGE_SELF);
    const double store_cpu0 = w.store_cpu_seconds(d);
    const auto parts0 = w.store_cpu_parts(d);
    auto t0 = Clock::now();
    const auto store = w.store(d);
    auto result = qm::sync::sync_client_files(store.auth, w.client, store.base_url, d.version, kSlug, target,
                                              bench_manifest(d), {}, std::move(tx), {});
    Figures f;
    f.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpu_s = cpu_seconds(RUSAGE_SELF) - cpu0;
    f.store_cpu_s = w.store_cpu_seconds(d) - store_cpu0;
    add_store_parts(f, parts0, w.store_cpu_parts(d));
    f.peak_rss_mb = qm::test::peak_rss_mb();
    reader.join();
    if (!result) std::cerr << "mirror failed: " << result.error() << "\n";
    f.files = d.files;
    f.bytes = cold ? d.files * d.file_size : 0;
    return f;
}

// rclone on the same store; CPU and peak RSS from /usr/bin/time.
Figures run_rclone(const Dataset& d, bool cold) {
    auto& w = world();
    auto target = w.target("rclone", d);
    if (cold) fs::remove_all(target);
    fs::create_directories(target);
    auto stats = w.dir / "rclone.time";
    const auto store = w.store(d);
    auto cmd = fmt::format(
        "env -u AWS_CA_BUNDLE RCLONE_CONFIG_QM_TYPE=s3 RCLONE_CONFIG_QM_PROVIDER=Other "
        "RCLONE_CONFIG_QM_ACCESS_KEY_ID='{}' RCLONE_CONFIG_QM_SECRET_ACCESS_KEY='{}' RCLONE_CONFIG_QM_REGION={} "
        "RCLONE_CONFIG_QM_ENDPOINT={} RCLONE_CONFIG_QM_FORCE_PATH_STYLE=true RCLONE_CONFIG_QM_LIST_VERSION=2 "
        "/usr/bin/time -f '%U %S %M' -o '{}' rclone sync --transfers 16 --checksum --fast-list -q "
        "'qm:{}/launcher/clients/{}/{}/' '{}'",
        store.auth.access_key, store.auth.secret_key, store.auth.region, store.endpoint, stats.string(), store.bucket,
        d.version, kSlug, target.string());
    const double store_cpu0 = w.store_cpu_seconds(d);
    const auto parts0 = w.store_cpu_parts(d);
    auto t0 = Clock::now();
    int rc = std::system(cmd.c_str());
    Figures f;
    f.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
    f.store_cpu_s = w.store_cpu_seconds(d) - store_cpu0;
    add_store_parts(f, parts0, w.store_cpu_parts(d));
    if (rc != 0) std::cerr << "rclone failed: " << rc << "\n";
    double user = 0, sys = 0, kb = 0;
    std::ifstream(stats) >> user >> sys >> kb;
    f.cpu_s = user + sys;
    f.peak_rss_mb = kb / 1024.0;
    f.files = d.files;
    f.bytes = cold ? d.files * d.file_size : 0;
    return f;
}

// The mirror's local check alone (sizes, then the MD5 of every file, on the mirror's checking threads) over a
// warm folder, with the eight listings fetched beforehand; and md5sum over the same files.
Figures run_local_check(const Dataset& d) {
    auto& w = world();
    auto target = w.target("qm", d);
    auto prefixes = qm::sync::client_listing_prefixes(d.version, kSlug);
    const auto store = w.store(d);
    std::array<std::vector<qm::sync::S3ObjectItem>, qm::sync::kClientListingCount> listings;
    for (std::size_t i = 0; i < prefixes.size(); ++i)
        listings[i] = *qm::sync::fetch_s3_xml_list(w.client, store.base_url, prefixes[i], store.auth);
    qm::test::reset_peak_rss();
    double cpu0 = cpu_seconds(RUSAGE_SELF);
    auto t0 = Clock::now();
    const auto manifest = bench_manifest(d);
    const auto checks = qm::sync::check_listings(listings, prefixes, target, manifest);
    auto plan = qm::sync::plan_client_files(listings, prefixes, target, d.version, manifest, {}, &checks);
    Figures f;
    f.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpu_s = cpu_seconds(RUSAGE_SELF) - cpu0;
    f.peak_rss_mb = qm::test::peak_rss_mb();
    if (!plan.downloads.empty()) std::cerr << "local check: " << plan.downloads.size() << " files not current\n";
    f.files = d.files;
    f.bytes = d.files * d.file_size;
    return f;
}

// The eight listings of a mirror alone, all at once as the mirror sends them.
Figures run_listings(const Dataset& d) {
    auto& w = world();
    auto prefixes = qm::sync::client_listing_prefixes(d.version, kSlug);
    const auto store = w.store(d);
    qm::test::reset_peak_rss();
    double cpu0 = cpu_seconds(RUSAGE_SELF);
    const double store_cpu0 = w.store_cpu_seconds(d);
    const auto parts0 = w.store_cpu_parts(d);
    auto t0 = Clock::now();
    std::array<std::size_t, qm::sync::kClientListingCount> counts{};
    (void)qm::sync::run_bounded(prefixes.size(), qm::sync::kClientListings, [&](std::size_t i, std::stop_token) {
        auto listed = qm::sync::fetch_s3_xml_list(w.client, store.base_url, prefixes[i], store.auth);
        counts[i] = listed ? listed->size() : 0;
        return qm::Result<qm::Unit, std::string>(qm::ok());
    });
    Figures f;
    f.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
    f.cpu_s = cpu_seconds(RUSAGE_SELF) - cpu0;
    f.peak_rss_mb = qm::test::peak_rss_mb();
    f.store_cpu_s = w.store_cpu_seconds(d) - store_cpu0;
    add_store_parts(f, parts0, w.store_cpu_parts(d));
    for (auto c : counts) f.files += c;
    return f;
}

// The warm run beside its own parts, taken in turn so that a drift of the machine's speed hits all three
// alike: per round, the warm run's wall time over that of its listings plus its local check.
std::vector<double>& warm_part_ratios() {
    static std::vector<double> r;
    return r;
}

Figures run_warm_against_parts(const Dataset& d) {
    Figures warm = run_mirror(d, false);
    Figures listings = run_listings(d);
    Figures check = run_local_check(d);
    warm_part_ratios().push_back(warm.wall_s / (listings.wall_s + check.wall_s));
    return warm;
}

// On the S3 peer the load of the machine moves both clients' times by more than their difference, so the
// mirror and rclone also run in turn, round after round: per round, the mirror's time over rclone's, and the
// same of the store's CPU seconds (the work that each client's requests cost the store).
struct PairRatios {
    std::vector<double> wall, store_cpu, store_js;
};
std::map<std::string, PairRatios>& pair_ratios() {
    static std::map<std::string, PairRatios> r;
    return r;
}

Figures run_mirror_then_rclone(const std::string& name, const Dataset& d, bool cold) {
    Figures ours = run_mirror(d, cold);
    ::sync();
    Figures theirs = run_rclone(d, cold);
    auto& r = pair_ratios()[name];
    r.wall.push_back(ours.wall_s / theirs.wall_s);
    if (theirs.store_cpu_s > 0) r.store_cpu.push_back(ours.store_cpu_s / theirs.store_cpu_s);
    if (theirs.store_js_s > 0) r.store_js.push_back(ours.store_js_s / theirs.store_js_s);
    return ours;
}

Figures run_md5sum(const Dataset& d) {
    auto& w = world();
    auto stats = w.dir / "md5sum.time";
    auto cmd = fmt::format("cd '{}' && find data -type f -print0 | /usr/bin/time -f '%U %S %M' -o '{}' xargs -0 md5sum >/dev/null",
                           w.target("qm", d).string(), stats.string());
    auto t0 = Clock::now();
    std::system(cmd.c_str());
    Figures f;
    f.wall_s = std::chrono::duration<double>(Clock::now() - t0).count();
    double user = 0, sys = 0, kb = 0;
    std::ifstream(stats) >> user >> sys >> kb;
    f.cpu_s = user + sys;
    f.peak_rss_mb = kb / 1024.0;
    f.files = d.files;
    f.bytes = d.files * d.file_size;
    return f;
}

void publish(benchmark::State& state, const std::string& name, const Figures& f) {
    state.SetIterationTime(f.wall_s);
    state.counters["files/s"] = f.files_per_s();
    state.counters["MB/s"] = f.mb_per_s();
    state.counters["cpu_s"] = f.cpu_s;
    state.counters["peak_rss_MB"] = f.peak_rss_mb;
    if (f.store_cpu_s > 0) state.counters["store_cpu_s"] = f.store_cpu_s;
    if (f.store_js_s > 0) state.counters["store_js_s"] = f.store_js_s;
    if (f.front_cpu_s > 0) state.counters["front_cpu_s"] = f.front_cpu_s;
    if (f.store_js_wait_s > 0) state.counters["store_js_wait_s"] = f.store_js_wait_s;
    runs()[name].push_back(f);
}

template <class Run>
void scenario(benchmark::State& state, std::string name, StoreKind store, Run run) {
    if (!world().ready(store)) {
        state.SkipWithError(store == StoreKind::Fast ? "nginx did not start" : "the S3 peer did not start");
        return;
    }
    for (auto _ : state) {
        // Nothing written before (the data sets, an earlier scenario's files) is still being flushed to disk
        // while this one is timed.
        ::sync();
        publish(state, name, run());
    }
}

const Dataset& dataset_named(std::string_view name) {
    for (const auto& d : datasets())
        if (d.name == name) return d;
    std::abort();
}

void register_all() {
    // Cold runs move a gigabyte and more in all, so they repeat less often than the cheap warm ones.
    auto reg = [](std::string name, const std::string& set, auto run, int repetitions = 0) {
        bool cold = name.find("/cold/") != std::string::npos;
        const StoreKind store = dataset_named(set).store;
        benchmark::RegisterBenchmark(name.c_str(),
                                     [name, store, run](benchmark::State& s) { scenario(s, name, store, run); })
            ->Iterations(1)
            ->Repetitions(repetitions > 0 ? repetitions : cold ? 3 : 5)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    };
    for (std::string set : {"small2000", "small10000", "large4", "peer10000"}) {
        reg("mirror/cold/" + set, set, [set] { return run_mirror(dataset_named(set), true); });
        reg("rclone/cold/" + set, set, [set] { return run_rclone(dataset_named(set), true); });
        if (set != "large4") {
            reg("mirror/warm/" + set, set, [set] { return run_mirror(dataset_named(set), false); });
            reg("rclone/warm/" + set, set, [set] { return run_rclone(dataset_named(set), false); });
        }
    }
    // A quarter of the size: the peak resident set must not follow the size of the files.
    reg("mirror/cold/large4x64", "large4x64", [] { return run_mirror(dataset_named("large4x64"), true); });
    for (std::string set : {"small10000", "peer10000"})
        reg("mirror/listings/" + set, set, [set] { return run_listings(dataset_named(set)); });
    reg("mirror/local_check/small10000", "small10000", [] { return run_local_check(dataset_named("small10000")); });
    reg("md5sum/small10000", "small10000", [] { return run_md5sum(dataset_named("small10000")); });
    reg("mirror/warm_in_turn_with_its_parts/small10000", "small10000",
        [] { return run_warm_against_parts(dataset_named("small10000")); }, 9);
    for (bool cold : {true, false}) {
        std::string name = fmt::format("mirror_then_rclone/{}/peer10000", cold ? "cold" : "warm");
        reg(name, "peer10000", [name, cold] { return run_mirror_then_rclone(name, dataset_named("peer10000"), cold); });
    }
    // Large files on the fast store in turn as well: their rates follow the machine's load (cores and the
    // disk's write-back) more than any other scenario's.
    reg("mirror_then_rclone/cold/large4", "large4",
        [] { return run_mirror_then_rclone("mirror_then_rclone/cold/large4", dataset_named("large4"), true); }, 5);
}

void print_summary() {
    auto r = medians();
    auto ratio = [&](const std::string& a, const std::string& b, auto get) -> std::string {
        if (!r.count(a) || !r.count(b) || get(r[b]) == 0) return "n/a";
        return fmt::format("{:.2f}", get(r[a]) / get(r[b]));
    };
    auto fps = [](const Figures& f) { return f.files_per_s(); };
    auto mbps = [](const Figures& f) { return f.mb_per_s(); };
    auto wall = [](const Figures& f) { return f.wall_s; };
    std::cout << "\nSummary (ours / theirs, each the repetition of median wall time):\n";
    for (std::string set : {"small2000", "small10000", "peer10000"}) {
        std::cout << fmt::format("  cold {:<11} files/s mirror/rclone = {}\n", set,
                                 ratio("mirror/cold/" + set, "rclone/cold/" + set, fps));
        std::cout << fmt::format("  warm {:<11} wall time mirror/rclone = {}\n", set,
                                 ratio("mirror/warm/" + set, "rclone/warm/" + set, wall));
    }
    std::cout << fmt::format("  cold large4      MB/s mirror/rclone = {}\n",
                             ratio("mirror/cold/large4", "rclone/cold/large4", mbps));
    if (r.count("mirror/warm/small10000") && r.count("mirror/listings/small10000") &&
        r.count("mirror/local_check/small10000"))
        std::cout << fmt::format("  warm small10000  wall time mirror / (its listings + its local check) = {:.2f}\n",
                                 r["mirror/warm/small10000"].wall_s /
                                     (r["mirror/listings/small10000"].wall_s + r["mirror/local_check/small10000"].wall_s));
    if (auto ratios = warm_part_ratios(); !ratios.empty()) {
        std::sort(ratios.begin(), ratios.end());
        std::cout << fmt::format("  the same, the three taken in turn: median of {} rounds {:.2f} (from {:.2f} to {:.2f})\n",
                                 ratios.size(), ratios[ratios.size() / 2], ratios.front(), ratios.back());
    }
    for (auto [name, ratios] : pair_ratios()) {
        auto line = [&](std::vector<double> v, std::string_view what) {
            if (v.empty()) return;
            if (what != "wall time")
                for (auto& x : v) x = 1 / x;  // the same files in each: the rates stand in inverse ratio to the times
            std::sort(v.begin(), v.end());
            std::cout << fmt::format("  {}: {} mirror/rclone, median of {} rounds {:.2f} (from {:.2f} to {:.2f})\n", name,
                                     what, v.size(), v[v.size() / 2], v.front(), v.back());
        };
        const bool cold = name.find("/cold/") != std::string::npos;
        line(ratios.wall, !cold ? "wall time" : name.find("large") != std::string::npos ? "MB/s" : "files/s");
        line(ratios.store_cpu, "store CPU");
        line(ratios.store_js, "store JavaScript thread CPU");
    }
    std::cout << fmt::format("  local check of 10,000 files, wall time mirror/md5sum = {}\n",
                             ratio("mirror/local_check/small10000", "md5sum/small10000", wall));
    std::cout << fmt::format(
        "  peak RSS MB: mirror small10000 cold {:.1f}, large4 cold {:.1f} (4 x 64 MiB: {:.1f}); rclone large4 {:.1f}\n",
        r["mirror/cold/small10000"].peak_rss_mb, r["mirror/cold/large4"].peak_rss_mb,
        r["mirror/cold/large4x64"].peak_rss_mb, r["rclone/cold/large4"].peak_rss_mb);
    // The listings of a mirror name every object of its data set twice (the build folder and the version root).
    if (r.count("mirror/listings/small10000") && r["mirror/listings/small10000"].files > 0)
        std::cout << fmt::format("  peak RSS per listed object, mirror small10000 cold: {:.2f} KB ({} objects listed)\n",
                                 r["mirror/cold/small10000"].peak_rss_mb * 1000 / r["mirror/listings/small10000"].files,
                                 r["mirror/listings/small10000"].files);
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    // QM_MIRROR_BENCH_ROUNDS=N registers every scenario N times, so that the chosen ones run N times over on the
    // data made once: a stress run, e.g. of the cold mirror of 10,000 files under --benchmark_filter.
    int rounds = 1;
    if (const char* r = std::getenv("QM_MIRROR_BENCH_ROUNDS")) std::from_chars(r, r + std::strlen(r), rounds);
    for (int round = 0; round < rounds; ++round) register_all();
    benchmark::RunSpecifiedBenchmarks();
    print_summary();
    benchmark::Shutdown();
    return 0;
}
