#include "core/krobject.h"
#include "tests/support/system.h"

#include <functional>
#include <list>

namespace Karvelonite::test {

/// Writes its hooks into a journal, and does in them whatever a test asks.
class Node : public krobject
{
public:
    Node(krobject* parent, std::string name, std::vector<std::string>& journal)
        : krobject(parent), m_name(std::move(name)), m_journal(journal)
    {}

    bool accepts = true;
    std::function<void()> whenOpened = [] {};
    std::function<void()> whenClosed = [] {};

private:
    bool OnOpen() override
    {
        m_journal.push_back("+" + m_name);
        return accepts;
    }

    void OnOpened() override { whenOpened(); }

    void OnClose() override
    {
        m_journal.push_back("-" + m_name);
        whenClosed();
    }

    std::string m_name;
    std::vector<std::string>& m_journal;
};

namespace {

void breakDown()
{
    throw kr_exception{IO_ERROR};
}

class Tree : public SystemTest
{
protected:
    std::unique_ptr<Node> node(krobject* parent, const char* name)
    {
        return std::make_unique<Node>(parent, name, journal);
    }

    void openAll()
    {
        leaf->open();
        right->open();
        journal.clear();
    }

    std::vector<std::string> journal;
    std::unique_ptr<Node> root = node(nullptr, "root");
    std::unique_ptr<Node> left = node(root.get(), "left");
    std::unique_ptr<Node> right = node(root.get(), "right");
    std::unique_ptr<Node> leaf = node(left.get(), "leaf");
};

TEST_F(Tree, OpensFromTheRootAndClosesFromTheLeaves)
{
    EXPECT_EQ(kr_Open(leaf->handle()), SUCCESS);
    EXPECT_EQ(kr_Open(right->handle()), SUCCESS);
    EXPECT_EQ(kr_Close(root->handle()), SUCCESS);
    EXPECT_FALSE(root->close());

    EXPECT_THAT(journal, ElementsAre("+root", "+left", "+leaf", "+right", //
                                     "-leaf", "-left", "-right", "-root"));
}

TEST_F(Tree, AnAncestorThatDeclinesEndsTheOpen)
{
    left->accepts = false;
    EXPECT_FALSE(leaf->open());
    EXPECT_THAT(journal, ElementsAre("+root", "+left"));
    EXPECT_TRUE(root->isOpen());
    EXPECT_FALSE(left->isOpen());
}

TEST_F(Tree, AnOpenThatFailsInItsLastStepIsDoneAgainInFull)
{
    root->whenOpened = breakDown;
    EXPECT_EQ(kr_Open(root->handle()), IO_ERROR);
    root->whenOpened = [] {};
    EXPECT_EQ(kr_Open(root->handle()), SUCCESS);
    EXPECT_THAT(journal, ElementsAre("+root", "-root", "+root"));
}

TEST_F(Tree, AFailedCloseGoesOnWhereItStopped)
{
    openAll();
    left->whenClosed = breakDown;
    EXPECT_EQ(kr_Close(root->handle()), IO_ERROR);
    EXPECT_TRUE(root->isOpen());
    EXPECT_EQ(kr_Close(root->handle()), SUCCESS);
    EXPECT_THAT(journal, ElementsAre("-leaf", "-left", "-right", "-root"));
}

TEST_F(Tree, CloseSurvivesChildrenThatAreDestroyedDuringItsWalk)
{
    const auto last = node(root.get(), "last");
    last->open();
    openAll();
    left->whenClosed = [&] { right.reset(); };
    root->close();
    EXPECT_THAT(journal, ElementsAre("-leaf", "-left", "-last", "-root"));
}

TEST_F(Tree, ChildrenOutliveTheirParentClosedAndUnlinked)
{
    openAll();
    leaf->whenClosed = breakDown;
    root.reset();
    EXPECT_THAT(journal, ElementsAre("-leaf", "-left", "-right"));
    EXPECT_TRUE(right->open());
}

TEST_F(Tree, TheTableHolds512ObjectsAndReusesTheLastFreedHandle)
{
    std::list<krobject> others;
    while (others.size() < 512 - 4)
        others.emplace_back(nullptr);
    EXPECT_EQ(resultOf([&] { node(root.get(), "one too many"); }), FAILED);
    EXPECT_EQ(log.lastError(), "krobject::allocatehandle: krobject handle table overflow");

    const kr_handle_t freed = right->handle();
    right.reset();
    EXPECT_EQ(node(root.get(), "next")->handle(), freed);
    root->open();
    root->close();
}

TEST_F(Tree, OnlyTheHandleOfALivingObjectOfTheRightClassIsAccepted)
{
    char* const slot = static_cast<char*>(root->handle());
    const kr_handle_t stale = leaf->handle();
    leaf.reset();
    for (const kr_handle_t illegal :
         std::initializer_list<kr_handle_t>{nullptr, slot + 1, stale, &journal}) {
        EXPECT_EQ(kr_Open(illegal), ILLEGAL_HANDLE);
        EXPECT_EQ(log.lastError(), "krobject::getObject: Illegal handle");
    }

    kr_handle_t handle = root->handle();
    EXPECT_EQ(kr_GetHardwareID(handle, nullptr), OBJECT_MISMATCH);
    EXPECT_EQ(destroyHandle(&handle), OBJECT_MISMATCH);
    EXPECT_EQ(textOf(kr_GetObjectName, handle), "class Karvelonite::test::Node");
}

} // namespace
} // namespace Karvelonite::test
