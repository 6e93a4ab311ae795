// Writes the stand-in's answers and the test fixtures into the fuzz targets'
// seed corpora: the dashboards of one demo site and their list, the batch
// answers to their panels' queries (with the frames and the cache rows made
// of them), the identity provider's discovery document and token answer, the
// patterns the dashboards carry; Grafana's golden frame and the field
// configurations of the display fixtures. Run it when those formats change:
//
//     cmake --build build --target vo_fuzz_seeds && build/bin/vo_fuzz_seeds fuzz/corpus

#include "app/data/cache/data_frame_codec.h"
#include "app/data/grafana/grafana_data_source.h"
#include "app/data/grafana/time_range.h"
#include "app/data/models/dashboard.h"
#include "app/data/models/frame_parser.h"
#include "app/grafana_compat/template_interpolation.h"
#include "lib/json/reader.h"
#include "sim/backend.h"
#include "sim/server/http_server.h"

#include <QCoreApplication>
#include <QSet>
#include <QCryptographicHash>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <cstdio>

namespace {

const QString kSite = QStringLiteral("north-works");

class Seeds {
public:
    explicit Seeds(QString root) : m_root(std::move(root)) {}

    void write(const QString &target, QString name, const QByteArray &bytes)
    {
        QDir().mkpath(m_root + QLatin1Char('/') + target);
        if (name.isEmpty())
            name = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        QFile file(m_root + QLatin1Char('/') + target + QLatin1Char('/') + name);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        ++m_count;
    }
    int count() const { return m_count; }

private:
    QString m_root;
    int m_count = 0;
};

class Client {
public:
    Client(QUrl base, QByteArray token) : m_base(std::move(base)), m_token(std::move(token)) {}

    QByteArray get(const QString &path) { return send("GET", path, {}); }
    QByteArray post(const QString &path, const QByteArray &body) { return send("POST", path, body); }

private:
    QByteArray send(const QByteArray &method, const QString &path, const QByteArray &body)
    {
        QNetworkRequest request(m_base.resolved(QUrl(path)));
        request.setRawHeader("Authorization", "Bearer " + m_token);
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        QNetworkReply *reply = m_nam.sendCustomRequest(request, method, body);
        QEventLoop loop; // a tool, not the client: waiting here is fine
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const QByteArray answer = reply->readAll();
        if (reply->error() != QNetworkReply::NoError)
            qFatal("%s %s: %s", method.constData(), qPrintable(path), qPrintable(reply->errorString()));
        reply->deleteLater();
        return answer;
    }

    QNetworkAccessManager m_nam;
    QUrl m_base;
    QByteArray m_token;
};

QByteArray jsonText(const boost::json::value &v)
{
    return json::serialize(v);
}

void collectPanels(const std::vector<vo::Panel> &panels, std::vector<const vo::Panel *> &out)
{
    for (const auto &p : panels) {
        out.push_back(&p);
        if (p.panels)
            collectPanels(*p.panels, out);
    }
}

// Regular expressions a dashboard carries: value mappings and field matchers.
void collectPatterns(const boost::json::value &v, QStringList &out)
{
    if (v.is_object()) {
        const auto &o = v.get_object();
        const auto *type = o.if_contains("type");
        const auto *options = o.if_contains("options");
        if (type && type->is_string() && type->get_string() == "regex" && options && options->is_object())
            if (const auto *p = options->get_object().if_contains("pattern"); p && p->is_string())
                out << json::toQString(p->get_string());
        const auto *id = o.if_contains("id");
        if (id && id->is_string() && id->get_string() == "byRegexp" && options && options->is_string())
            out << json::toQString(options->get_string());
        for (const auto &kv : o)
            collectPatterns(kv.value(), out);
    } else if (v.is_array()) {
        for (const auto &e : v.get_array())
            collectPatterns(e, out);
    }
}

QByteArray readFixture(const QString &path)
{
    QFile file(QStringLiteral(VO_SOURCE_DIR "/tests/fixtures/") + path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return file.readAll();
}

void writeFixtureSeeds(Seeds &seeds, QStringList &patterns)
{
    const QByteArray golden = readFixture(QStringLiteral("grafana/all_types.golden.json"));
    const QByteArray answer = R"({"results":{"A":{"frames":[)" + golden + "]}}}";
    seeds.write(QStringLiteral("frames"), QStringLiteral("all-types-golden.json"), answer);
    seeds.write(QStringLiteral("batch_answer"), QStringLiteral("all-types-golden.txt"),
                R"(
{"results":[{"status":200,"response":)" +
                    answer + "}]}");
    const auto frames = vo::parseGrafanaFrames(json::parse(answer));
    seeds.write(QStringLiteral("frame_codec"), QStringLiteral("all-types-golden.json"),
                vo::DataFrameCodec::encode(frames));
    seeds.write(QStringLiteral("json_reader"), QStringLiteral("all-types-golden.json"), golden);
    seeds.write(QStringLiteral("json_reader"), QStringLiteral("js-numbers.json"),
                readFixture(QStringLiteral("json/js_numbers.json")));

    // The field configurations of the display and scale cases, each once.
    QSet<QByteArray> seen;
    for (const QByteArray &line : readFixture(QStringLiteral("grafana_oracle/cases.jsonl")).split('\n')) {
        if (line.isEmpty())
            continue;
        const boost::json::value c = json::parse(line);
        const auto *config = c.get_object().if_contains("config");
        if (!config)
            continue;
        const QByteArray text = jsonText(*config);
        if (seen.contains(text))
            continue;
        seen.insert(text);
        seeds.write(QStringLiteral("field_config"), {}, text);
        collectPatterns(*config, patterns);
    }
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    Seeds seeds(QString::fromLocal8Bit(argv[1]));

    sim::HttpServer server;
    sim::Backend backend(server, {});
    const QUrl base = server.listenLoopback();
    backend.setBaseUrl(base);
    sim::User *user = backend.accounts().findByEmail(QStringLiteral("operator@demo.vorantis.test"));
    if (!user)
        qFatal("no demo operator");
    const auto tokens = backend.accounts().issueTokens(*user, true, QStringLiteral("nonce-1"));
    Client client(base, tokens.idToken);

    // The identity provider: its discovery document, and its token answer in the
    // token endpoint's shape (the endpoint wants a browser sign-in first).
    seeds.write(QStringLiteral("oidc_discovery"), QStringLiteral("sim-discovery.json"),
                client.get(QStringLiteral("/idp/.well-known/openid-configuration")));
    seeds.write(QStringLiteral("oidc_discovery"), QStringLiteral("sim-token-answer.json"),
                jsonText(boost::json::object{{"id_token", tokens.idToken.toStdString()},
                                             {"access_token", tokens.accessToken.toStdString()},
                                             {"token_type", "Bearer"},
                                             {"expires_in", tokens.expiresIn},
                                             {"refresh_token", tokens.refreshToken.toStdString()}}));
    seeds.write(QStringLiteral("jwt"), QStringLiteral("sim-id-token"), tokens.idToken);
    seeds.write(QStringLiteral("jwt"), QStringLiteral("sim-access-token"), tokens.accessToken);

    // A short window keeps the answers small: seeds should be quick to mutate.
    const QDateTime to = QDateTime::fromSecsSinceEpoch(1765000000, Qt::UTC);
    const vo::TimeRange range{to.addSecs(-600), to, 60000};

    const QByteArray list = client.get(QStringLiteral("/dashboards/") + kSite);
    seeds.write(QStringLiteral("dashboard"), kSite + QStringLiteral("-list.json"), list);
    const auto siteDashboards = vo::SiteDashboards::fromJson(json::parse(list));
    QStringList patterns;
    for (const auto &entry : siteDashboards.dashboards) {
        const QByteArray answer =
            client.get(QStringLiteral("/grafana/%1/api/dashboards/uid/%2").arg(kSite, entry.uid));
        const boost::json::value dashboardJson = json::parse(answer).at("dashboard");
        seeds.write(QStringLiteral("dashboard"), entry.uid + QStringLiteral(".json"),
                    jsonText(dashboardJson));
        collectPatterns(dashboardJson, patterns);
        const vo::Dashboard dashboard = vo::Dashboard::fromJson(dashboardJson);

        // Each panel's queries as the client sends them, in one batch.
        QHash<QString, QString> values;
        for (const auto &v : dashboard.templating)
            if (v.current)
                values.insert(v.name, *v.current);
        std::vector<const vo::Panel *> panels;
        collectPanels(dashboard.panels, panels);
        boost::json::array requests;
        for (const vo::Panel *panel : panels) {
            if (panel->fieldConfig)
                seeds.write(QStringLiteral("field_config"), {}, jsonText(panel->fieldConfig->toJson()));
            if (panel->targets.empty())
                continue;
            std::vector<vo::Target> targets = panel->targets;
            for (auto &t : targets)
                t.rawSql = vo::interpolateVariables(t.rawSql, values, dashboard.templating);
            requests.push_back(
                vo::queryRequestBody(panel->datasource.value_or(vo::DataSourceRef{}), targets, range));
        }
        if (dashboard.solvane)
            for (const auto &q : dashboard.solvane->queries)
                requests.push_back(vo::queryRequestBody(
                    vo::DataSourceRef{}, {vo::Target{QStringLiteral("A"), q.sql, std::nullopt, q.format}},
                    range));
        if (requests.empty())
            continue;
        const QByteArray batch = client.post(QStringLiteral("/grafana/%1/ds/batch").arg(kSite),
                                             jsonText(boost::json::object{{"requests", requests}}));
        // The batch target reads a Retry-After line first; none here.
        seeds.write(QStringLiteral("batch_answer"), entry.uid + QStringLiteral(".txt"), "\n" + batch);

        const boost::json::value results = json::parse(batch).at("results");
        for (const auto &item : results.get_array()) {
            const auto *response = item.get_object().if_contains("response");
            if (!response)
                continue;
            const QByteArray text = jsonText(*response);
            seeds.write(QStringLiteral("frames"), {}, text);
            const auto frames = vo::parseGrafanaFrames(*response);
            seeds.write(QStringLiteral("frame_codec"), {}, vo::DataFrameCodec::encode(frames));
            for (const auto &frame : frames)
                for (const auto &field : frame.fields)
                    if (field.config)
                        seeds.write(QStringLiteral("field_config"), {}, jsonText(field.config->toJson()));
        }
    }
    writeFixtureSeeds(seeds, patterns);
    patterns.removeDuplicates();
    for (const QString &pattern : patterns)
        seeds.write(QStringLiteral("regex"), {},
                    QByteArray("\n") + pattern.toUtf8() + "\nTank 1 level 42.5 bar");

    std::printf("%d seeds written\n", seeds.count());
    return 0;
}
