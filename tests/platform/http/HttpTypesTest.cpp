#include "platform/http/HttpBody.h"
#include "platform/http/HttpTypes.h"

#include "tests/support/TaskResults.h"

#include <gtest/gtest.h>

#include <QCoroTask>
#include <QThread>

#include <atomic>
#include <thread>

using namespace vx::http;

TEST(HeaderFields, SetReplacesEveryFieldOfTheNameWhateverItsCase)
{
    HeaderFields fields{{"Accept", "a"}, {"authorization", "Bearer old"}, {"X", "1"}, {"AUTHORIZATION", "again"}};
    fields.set("Authorization", "Bearer new");
    EXPECT_EQ(fields, (HeaderFields{{"Accept", "a"}, {"Authorization", "Bearer new"}, {"X", "1"}}));
    EXPECT_EQ(fields.value("AUTHORIZATION"), QByteArray("Bearer new"));
    fields.set("X-Installation-Id", "ins_1");
    EXPECT_EQ(fields.fields().back(), HeaderFields::Field("X-Installation-Id", "ins_1"));
    fields.remove("x");
    EXPECT_FALSE(fields.contains("X"));
    EXPECT_EQ(hashValue(HeaderFields{{"A", "1"}}), hashValue(HeaderFields{{"a", "1"}}));
}

TEST(Body, StreamsPiecesToOneReaderOnItsOwnThread)
{
    auto [body, writer] = Body::makeStream(7);
    EXPECT_EQ(body.length(), 7);
    std::thread producer([writer = writer] {
        writer->write("abc");
        writer->write("defg");
        writer->finish();
    });
    QThread* resumedOn = nullptr;
    const QByteArray all = vx::test::resultOf([&, body = body]() -> QCoro::Task<QByteArray> {
        QByteArray collected;
        while (auto piece = co_await body.next()) {
            collected += *piece;
            resumedOn = QThread::currentThread();
        }
        co_return collected;
    }());
    producer.join();
    EXPECT_EQ(all, QByteArray("abcdefg"));
    EXPECT_EQ(resumedOn, QThread::currentThread());
}

TEST(Body, TellsTheProducerWhenTheReaderLetsGo)
{
    std::atomic<int> cancelled = 0;
    std::shared_ptr<BodyWriter> writer;
    {
        auto [body, streamWriter] = Body::makeStream();
        writer = streamWriter;
        writer->setOnCancel([&] { ++cancelled; });
        writer->write("unread");
        const Body copy = body; // copies share the stream
        EXPECT_EQ(copy, body);
    }
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(writer->isCancelled());
    writer->write("ignored");
    EXPECT_EQ(writer->pendingBytes(), 0);

    // A body read to its end was not abandoned.
    auto [finished, finishedWriter] = Body::makeStream();
    int finishedCancelled = 0;
    finishedWriter->setOnCancel([&] { ++finishedCancelled; });
    finishedWriter->finish();
    vx::test::resultOf(finished.collect());
    {
        const Body drop = std::move(finished);
    }
    EXPECT_EQ(finishedCancelled, 0);
}

TEST(Body, ComparesByIdentity)
{
    EXPECT_NE(Body::fromBytes("x"), Body::fromBytes("x"));
    EXPECT_EQ(vx::test::resultOf(Body::fromBytes("x").collect()), QByteArray("x"));
    EXPECT_EQ(vx::test::resultOf(Body::fromBytes({}).collect()), QByteArray());
}
