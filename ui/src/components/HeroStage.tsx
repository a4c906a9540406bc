import { newsRow } from '../page/newsFlow';
import type { PageContext } from '../page/pageContext';
import { FeaturedPanel } from './FeaturedPanel';
import { SiteLinks } from '../state/siteLinks';
import type { NewsItem, PageState } from '../state/pageState';
import { RegionBoundary } from './RegionBoundary';

function newsAddress(context: PageContext, item: NewsItem): string {
  if (!item.slug) return context.addresses.newsList;
  return new URL(`${context.addresses.newsItemPrefix}/${item.slug}`, SiteLinks.siteOrigin).href;
}

/** The featured slide, the news list and the logo. */
export function HeroStage({ context, state }: { context: PageContext; state: PageState }) {
  return (
    <section className="hero-stage">
      <div className="hero-content-row">
        <RegionBoundary region="featured panel">
          <FeaturedPanel slideIndex={state.slideIndex} />
        </RegionBoundary>
        <aside className="hero-news-panel">
          <div className="hero-news-head">
            <p className="hero-news-title">Latest News</p>
            <a className="hero-news-more" href={context.addresses.newsList} target="_blank" rel="noreferrer">
              More
            </a>
          </div>
          <div className="hero-news-list">
            {state.newsItems.map((item, index) => {
              const row = newsRow(item);
              return row ? (
                <a key={index} className="hero-news-item" href={newsAddress(context, row)} target="_blank" rel="noreferrer">
                  <span className="hero-news-item-title">{row.title}</span>
                  <span className="hero-news-item-meta">
                    by {row.author} / {row.age}
                  </span>
                </a>
              ) : (
                <div key={index} className="hero-news-item hero-news-item-empty" />
              );
            })}
          </div>
        </aside>
      </div>
      <img className="hero-logo" src="/images/launcher/logo.webp" alt="Logo" />
    </section>
  );
}
