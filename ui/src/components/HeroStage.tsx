import type { PageContext } from '../page/pageContext';
import { FeaturedSlides } from '../page/featuredSlides';
import { SiteLinks } from '../state/siteLinks';
import type { NewsItem, PageState } from '../state/pageState';

function newsAddress(context: PageContext, item: NewsItem): string {
  if (!item.slug) return context.addresses.newsList;
  return new URL(`${context.addresses.newsItemPrefix}/${item.slug}`, SiteLinks.siteOrigin).href;
}

/** The featured slide, the news list and the logo. */
export function HeroStage({ context, state }: { context: PageContext; state: PageState }) {
  const slide = FeaturedSlides[state.slideIndex % FeaturedSlides.length];
  return (
    <section className="hero-stage">
      <div className="hero-content-row">
        <a className="hero-featured-panel" href={new URL(slide.href, SiteLinks.siteOrigin).href} target="_blank" rel="noreferrer">
          <div className="hero-featured-frame" key={state.slideIndex}>
            <div className="hero-featured-media">
              <img className="hero-featured-image" src={slide.image} alt={slide.title} loading="eager" fetchPriority="high" decoding="sync" />
            </div>
            <div className="hero-featured-copy">
              <p className="hero-featured-kicker">{slide.label}</p>
              <h2 className="hero-featured-title">{slide.title}</h2>
              <p className="hero-featured-subtitle">{slide.text}</p>
              <span className="hero-featured-link">{slide.cta}</span>
            </div>
          </div>
        </a>
        <aside className="hero-news-panel">
          <div className="hero-news-head">
            <p className="hero-news-title">Latest News</p>
            <a className="hero-news-more" href={context.addresses.newsList} target="_blank" rel="noreferrer">
              More
            </a>
          </div>
          <div className="hero-news-list">
            {state.newsItems.map((item, index) =>
              item.title?.trim() ? (
                <a key={index} className="hero-news-item" href={newsAddress(context, item)} target="_blank" rel="noreferrer">
                  <span className="hero-news-item-title">{item.title}</span>
                  <span className="hero-news-item-meta">
                    by {item.author ?? ''} / {item.age ?? ''}
                  </span>
                </a>
              ) : (
                <div key={index} className="hero-news-item hero-news-item-empty" />
              ),
            )}
          </div>
        </aside>
      </div>
      <img className="hero-logo" src="/images/launcher/logo.webp" alt="Logo" />
    </section>
  );
}
